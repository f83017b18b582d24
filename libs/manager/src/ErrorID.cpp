#include "ErrorID.h"

#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>

namespace hx {
namespace {

// (value, name) in the fixed order; a value's first name wins.
struct Entry {
  ErrorID value;
  const char* name;
};
const Entry kNames[] = {
    {NoError, "NoError"},
    {tirem_Success, "tirem_Success"},
    {tirem_InvalidHandle, "tirem_InvalidHandle"},
    {tirem_NotImplemented, "tirem_NotImplemented"},
    {tirem_UnknownProperty, "tirem_UnknownProperty"},
    {tirem_InvalidParameter, "tirem_InvalidParameter"},
    {tirem_JavaWrapperError, "tirem_JavaWrapperError"},
    {tirem_DLLWrapperError, "tirem_DLLWrapperError"},
    {tirem_NETWrapperError, "tirem_NETWrapperError"},
    {tirem_COMWrapperError, "tirem_COMWrapperError"},
    {sl_GeneralException, "sl_GeneralException"},
    {sl_TimeOut, "sl_TimeOut"},
    {sl_DataContentError, "sl_DataContentError"},
    {sl_WrongState, "sl_WrongState"},
    {sl_InsufficientRessources, "sl_InsufficientRessources"},
    {sl_InsufficientRights, "sl_InsufficientRights"},
    {sl_ProtocollVersionMismatch, "sl_ProtocollVersionMismatch"},
    {sl_ProtocollVersionToNew, "sl_ProtocollVersionToNew"},
    {sl_ProtocollVersionToOld, "sl_ProtocollVersionToOld"},
    {sl_ServerVersionMismatch, "sl_ServerVersionMismatch"},
    {sl_RemovedLastClient, "sl_RemovedLastClient"},
    {sl_DeleteObjectHome, "sl_DeleteObjectHome"},
    {sl_ChannelResolveConflict, "sl_ChannelResolveConflict"},
    {sl_UnknownType, "sl_UnknownType"},
    {sl_UnknownServerType, "sl_UnknownServerType"},
    {sl_UnknownProxyType, "sl_UnknownProxyType"},
    {sl_UnknownObject, "sl_UnknownObject"},
    {sl_UnknownMethod, "sl_UnknownMethod"},
    {sl_UnknownProperty, "sl_UnknownProperty"},
    {sl_UnknownVersion, "sl_UnknownVersion"},
    {sl_ObjectIsFinishing, "sl_ObjectIsFinishing"},
    {sl_ObjectExists, "sl_ObjectExists"},
    {sl_WrongType, "sl_WrongType"},
    {sl_WrongBehaviour, "sl_WrongBehaviour"},
    {sl_CannotResolveRoute, "sl_CannotResolveRoute"},
    {sl_PureVirtualType, "sl_PureVirtualType"},
    {sl_ConnectionClosed, "sl_ConnectionClosed"},
    {sl_ConnectionClosedByProxy, "sl_ConnectionClosedByProxy"},
    {sl_ConnectionRefused, "sl_ConnectionRefused"},
    {sl_DisconnectByUser, "sl_DisconnectByUser"},
    {sl_DisconnectByServer, "sl_DisconnectByServer"},
    {sl_DisconnectByGateway, "sl_DisconnectByGateway"},
    {sl_DisconnectByOtherUsersRequest, "sl_DisconnectByOtherUsersRequest"},
    {sl_EndOfStream, "sl_EndOfStream"},
    {sl_NotConnectedToServer, "sl_NotConnectedToServer"},
    {sl_NotConnectedToInternet, "sl_NotConnectedToInternet"},
    {sl_UnknownNetworkProperties, "sl_UnknownNetworkProperties"},
    {sl_ToManyConcurrentConnections, "sl_ToManyConcurrentConnections"},
    {sl_NotAllowedApplication, "sl_NotAllowedApplication"},
    {sl_WrongID, "sl_WrongID"},
    {sl_UnknownProxyAuthType, "sl_UnknownProxyAuthType"},
    {sl_UnsupportedProxyAuthType, "sl_UnsupportedProxyAuthType"},
    {sl_NoDirectConnectionPossible, "sl_NoDirectConnectionPossible"},
    {sl_ClientWrongPassword, "sl_ClientWrongPassword"},
    {sl_WrongCredentials, "sl_WrongCredentials"},
    {sl_WrongProxyCredentials, "sl_WrongProxyCredentials"},
    {sl_AddrInUse, "sl_AddrInUse"},
    {sl_NoServerPubKey, "sl_NoServerPubKey"},
    {sl_ServerNotFound, "sl_ServerNotFound"},
    {sl_HTTP_TunnelConnectError, "sl_HTTP_TunnelConnectError"},
    {sl_ServerCertificateCorrupted, "sl_ServerCertificateCorrupted"},
    {sl_InvalidServerCertificate, "sl_InvalidServerCertificate"},
    {sl_RpcServerNameAlreadyInUse, "sl_RpcServerNameAlreadyInUse"},
    {sl_UnsupportedProtocol, "sl_UnsupportedProtocol"},
    {sl_InvalidServerAddress, "sl_InvalidServerAddress"},
    {sl_ServerOverload, "sl_ServerOverload"},
    {sl_ValueExists, "sl_ValueExists"},
    {sl_ValueMissing, "sl_ValueMissing"},
    {sl_KeyExists, "sl_KeyExists"},
    {sl_KeyMissing, "sl_KeyMissing"},
    {sl_NotFulfilledCondition, "sl_NotFulfilledCondition"},
    {sl_ObjectInUse, "sl_ObjectInUse"},
    {sl_StopRecording, "sl_StopRecording"},
    {sl_NoMoreSessionsSupported, "sl_NoMoreSessionsSupported"},
    {sl_SshNetworkNotRunning, "sl_SshNetworkNotRunning"},
    {sl_CouldntConnectSshNetworkOrTargetUrl, "sl_CouldntConnectSshNetworkOrTargetUrl"},
    {sl_CouldNotRetrieveSessionServerIP, "sl_CouldNotRetrieveSessionServerIP"},
    {sl_WrongSSHTunnelCredentials, "sl_WrongSSHTunnelCredentials"},
    {sl_CouldNotFindSession, "sl_CouldNotFindSession"},
    {sl_SessionNotAuthenticated, "sl_SessionNotAuthenticated"},
    {sl_SessionAlreadyAuthenticated, "sl_SessionAlreadyAuthenticated"},
    {sl_SessionAlreadyBound, "sl_SessionAlreadyBound"},
    {sl_ObjectIsNotLocal, "sl_ObjectIsNotLocal"},
    {sl_ObjectWasRemoved, "sl_ObjectWasRemoved"},
    {dl_CompressionError, "dl_CompressionError"},
    {dl_ContentMismatch, "dl_ContentMismatch"},
    {dl_JPEG_Error, "dl_JPEG_Error"},
    {dl_ServiceNotSupported, "dl_ServiceNotSupported"},
    {dl_MAPI_Error, "dl_MAPI_Error"},
    {dl_DXGI_AccessLost, "dl_DXGI_AccessLost"},
    {dl_DXGI_NoDisplayFound, "dl_DXGI_NoDisplayFound"},
    {dl_DXGI_ToManyUsers, "dl_DXGI_ToManyUsers"},
    {dl_KeyRemoved, "dl_KeyRemoved"},
    {dl_WrongLockCode, "dl_WrongLockCode"},
    {hx_NotInitialized, "hx_NotInitialized"},
    {hx_CouldNotCreateFile, "hx_CouldNotCreateFile"},
    {hx_CouldNotOpenFile, "hx_CouldNotOpenFile"},
    {hx_CouldNotReadFile, "hx_CouldNotReadFile"},
    {hx_CouldNotWriteFile, "hx_CouldNotWriteFile"},
    {hx_CouldNotInitializeLib, "hx_CouldNotInitializeLib"},
    {hx_CouldNotStartService, "hx_CouldNotStartService"},
    {hx_CouldNotStartInSession, "hx_CouldNotStartInSession"},
    {hx_CouldNotExecuteProcess, "hx_CouldNotExecuteProcess"},
    {hx_ProcessCrashed, "hx_ProcessCrashed"},
    {hx_LibIsNotInitialized, "hx_LibIsNotInitialized"},
    {hx_NotSupportedFeature, "hx_NotSupportedFeature"},
    {hx_InvalidOffset, "hx_InvalidOffset"},
    {hx_WrongParameter, "hx_WrongParameter"},
    {hx_CouldNotOpenDirectory, "hx_CouldNotOpenDirectory"},
    {hx_IsNoFile, "hx_IsNoFile"},
    {hx_IsNoDirectory, "hx_IsNoDirectory"},
    {hx_DoesNotExists, "hx_DoesNotExists"},
    {hx_FileDoesNotExists, "hx_FileDoesNotExists"},
    {hx_PathDoesNotExists, "hx_PathDoesNotExists"},
    {hx_ProcessDoesNotExists, "hx_ProcessDoesNotExists"},
    {hx_WrongName, "hx_WrongName"},
    {hx_DirNotEmpty, "hx_DirNotEmpty"},
    {hx_UpdateInfoNotFound, "hx_UpdateInfoNotFound"},
    {hx_UserCanceldAction, "hx_UserCanceldAction"},
    {hx_FileNotOpen, "hx_FileNotOpen"},
    {hx_Quit, "hx_Quit"},
    {hx_Quit_w_Restart, "hx_Quit_w_Restart"},
    {hx_NullPointer, "hx_NullPointer"},
    {hx_AsyncExec, "hx_AsyncExec"},
    {hx_DoesNotMatch, "hx_DoesNotMatch"},
    {hx_AccessDenied, "hx_AccessDenied"},
    {hx_SharingViolation, "hx_SharingViolation"},
    {hx_UnknownOsError, "hx_UnknownOsError"},
    {hx_UnknownOsNetworkError, "hx_UnknownOsNetworkError"},
    {hx_UnknownLibError, "hx_UnknownLibError"},
    {hx_ServiceAlreadyRunning, "hx_ServiceAlreadyRunning"},
    {hx_ServiceAlreadyInstalled, "hx_ServiceAlreadyInstalled"},
    {hx_ServiceNotRunning, "hx_ServiceNotRunning"},
    {hx_WrongFormat, "hx_WrongFormat"},
    {hx_WinSessionNotReady, "hx_WinSessionNotReady"},
    {hx_NotSupportedFormat, "hx_NotSupportedFormat"},
    {hx_PathNameToLong, "hx_PathNameToLong"},
    {hx_TiremCoreNotFound, "hx_TiremCoreNotFound"},
    {hx_OutOfRessource, "hx_OutOfRessource"},
    {hx_InsufficientToken, "hx_InsufficientToken"},
    {hx_AccountRestriction, "hx_AccountRestriction"},
    {hx_CanceldSubscription, "hx_CanceldSubscription"},
    {hx_ApplicationAlreadyRunning, "hx_ApplicationAlreadyRunning"},
    {Win_COM_Error, "Win_COM_Error"},
    {Win_Sys_Error, "Win_Sys_Error"},
    {Win_MM_Error, "Win_MM_Error"},
    {OpenAL_Error, "OpenAL_Error"},
    {app_AppServerLoginFailed, "app_AppServerLoginFailed"},
    {faces_FlashNotFound, "faces_FlashNotFound"},
    {faces_SwfNotFound, "faces_SwfNotFound"},
    {faces_HtmlNotFound, "faces_HtmlNotFound"},
    {faces_PreloadNotFound, "faces_PreloadNotFound"},
    {faces_CouldNotGenerateTempFile, "faces_CouldNotGenerateTempFile"},
    {faces_FlashIsNoPluginDll, "faces_FlashIsNoPluginDll"},
    {faces_FlashInitError, "faces_FlashInitError"},
    {faces_NoFlashUrpConnection, "faces_NoFlashUrpConnection"},
    {faces_SwfStartTimeout, "faces_SwfStartTimeout"},
    {faces_OperatingSystemTooOld, "faces_OperatingSystemTooOld"},
    {faces_ColorDepthTooLow, "faces_ColorDepthTooLow"},
    {faces_ERROR_INSTALLED_READER_NOT_FOUND, "faces_ERROR_INSTALLED_READER_NOT_FOUND"},
    {faces_ERROR_INSTALLED_READER_TOO_OLD, "faces_ERROR_INSTALLED_READER_TOO_OLD"},
    {faces_ERROR_PREFERED_READER_TOO_OLD, "faces_ERROR_PREFERED_READER_TOO_OLD"},
    {faces_ERROR_INSTALLED_PLAYER_NOT_FOUND, "faces_ERROR_INSTALLED_PLAYER_NOT_FOUND"},
    {faces_ERROR_INSTALLED_PLAYER_TOO_OLD, "faces_ERROR_INSTALLED_PLAYER_TOO_OLD"},
    {faces_ApplicationStartTimeout, "faces_ApplicationStartTimeout"},
    {dm_UserResponseTimeOut, "dm_UserResponseTimeOut"},
    {dm_ReconnectFailed, "dm_ReconnectFailed"},
    {dm_SFTP_ClientApplicationNotFound, "dm_SFTP_ClientApplicationNotFound"},
    {dm_ZUD_CouldNotStart, "dm_ZUD_CouldNotStart"},
    {dm_SupportJournalNotFound, "dm_SupportJournalNotFound"},
    {dm_ReportCouldNotBeGenerated, "dm_ReportCouldNotBeGenerated"},
    {dm_TooManyParticipants, "dm_TooManyParticipants"},
    {dm_InvalidLogin, "dm_InvalidLogin"},
    {sl_ApplicationCancelsPackage, "sl_ApplicationCancelsPackage"},
};

const std::map<std::int32_t, std::string>& names()
{
  static const std::map<std::int32_t, std::string> table = [] {
    std::map<std::int32_t, std::string> t;
    for (const auto& e : kNames) t.emplace(e.value, e.name);
    return t;
  }();
  return table;
}

const std::unordered_map<std::string, std::int32_t>& reverse()
{
  static const std::unordered_map<std::string, std::int32_t> table = [] {
    std::unordered_map<std::string, std::int32_t> t;
    for (const auto& [value, name] : names()) t.emplace(name, value);
    return t;
  }();
  return table;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, ErrorID id)
{
  const auto& t = names();
  const auto it = t.find(static_cast<std::int32_t>(id));
  if (it != t.end()) return os << it->second;
  return os << "unknown ErrorID id (" << static_cast<std::int32_t>(id) << ")";
}

std::istream& operator>>(std::istream& is, ErrorID& id)
{
  std::string word;
  is >> word;
  const auto& t = reverse();
  const auto it = t.find(word);
  if (word.empty() || it == t.end()) {
    is.setstate(std::ios::failbit);
    return is;
  }
  id = static_cast<ErrorID>(it->second);
  return is;
}

ErrorID merge(ErrorID* accumulator, ErrorID result)
{
  if (!accumulator) return result;
  if (*accumulator != NoError) return *accumulator;
  *accumulator = result;
  return result;
}

ErrorID merge(const std::vector<ErrorID>& results)
{
  for (auto it = results.rbegin(); it != results.rend(); ++it)
    if (*it != NoError) return *it;
  return NoError;
}

ErrorID merge(ErrorID* accumulator, const std::vector<ErrorID>& results)
{
  return merge(accumulator, merge(results));
}

}  // namespace hx
