#include "ErrorID.h"

#include "EnumNameTable.h"

#include <istream>
#include <ostream>

namespace hx {

// Every (value, name) pair in its fixed order; of a value listed twice
// (NoError/tirem_Success, dl_ServiceNotSupported/dl_MAPI_Error) only the first
// name is printed and parsed.
const std::map<int, std::string> ErrorID2String HX_NAME_TABLE_INIT = makeEnumNameTable({
    HX_ENUM_NAME(NoError),
    HX_ENUM_NAME(tirem_Success),
    HX_ENUM_NAME(tirem_InvalidHandle),
    HX_ENUM_NAME(tirem_NotImplemented),
    HX_ENUM_NAME(tirem_UnknownProperty),
    HX_ENUM_NAME(tirem_InvalidParameter),
    HX_ENUM_NAME(tirem_JavaWrapperError),
    HX_ENUM_NAME(tirem_DLLWrapperError),
    HX_ENUM_NAME(tirem_NETWrapperError),
    HX_ENUM_NAME(tirem_COMWrapperError),
    HX_ENUM_NAME(sl_GeneralException),
    HX_ENUM_NAME(sl_TimeOut),
    HX_ENUM_NAME(sl_DataContentError),
    HX_ENUM_NAME(sl_WrongState),
    HX_ENUM_NAME(sl_InsufficientRessources),
    HX_ENUM_NAME(sl_InsufficientRights),
    HX_ENUM_NAME(sl_ProtocollVersionMismatch),
    HX_ENUM_NAME(sl_ProtocollVersionToNew),
    HX_ENUM_NAME(sl_ProtocollVersionToOld),
    HX_ENUM_NAME(sl_ServerVersionMismatch),
    HX_ENUM_NAME(sl_RemovedLastClient),
    HX_ENUM_NAME(sl_DeleteObjectHome),
    HX_ENUM_NAME(sl_ChannelResolveConflict),
    HX_ENUM_NAME(sl_UnknownType),
    HX_ENUM_NAME(sl_UnknownServerType),
    HX_ENUM_NAME(sl_UnknownProxyType),
    HX_ENUM_NAME(sl_UnknownObject),
    HX_ENUM_NAME(sl_UnknownMethod),
    HX_ENUM_NAME(sl_UnknownProperty),
    HX_ENUM_NAME(sl_UnknownVersion),
    HX_ENUM_NAME(sl_ObjectIsFinishing),
    HX_ENUM_NAME(sl_ObjectExists),
    HX_ENUM_NAME(sl_WrongType),
    HX_ENUM_NAME(sl_WrongBehaviour),
    HX_ENUM_NAME(sl_CannotResolveRoute),
    HX_ENUM_NAME(sl_PureVirtualType),
    HX_ENUM_NAME(sl_ConnectionClosed),
    HX_ENUM_NAME(sl_ConnectionClosedByProxy),
    HX_ENUM_NAME(sl_ConnectionRefused),
    HX_ENUM_NAME(sl_DisconnectByUser),
    HX_ENUM_NAME(sl_DisconnectByServer),
    HX_ENUM_NAME(sl_DisconnectByGateway),
    HX_ENUM_NAME(sl_DisconnectByOtherUsersRequest),
    HX_ENUM_NAME(sl_EndOfStream),
    HX_ENUM_NAME(sl_NotConnectedToServer),
    HX_ENUM_NAME(sl_NotConnectedToInternet),
    HX_ENUM_NAME(sl_UnknownNetworkProperties),
    HX_ENUM_NAME(sl_ToManyConcurrentConnections),
    HX_ENUM_NAME(sl_NotAllowedApplication),
    HX_ENUM_NAME(sl_WrongID),
    HX_ENUM_NAME(sl_UnknownProxyAuthType),
    HX_ENUM_NAME(sl_UnsupportedProxyAuthType),
    HX_ENUM_NAME(sl_NoDirectConnectionPossible),
    HX_ENUM_NAME(sl_ClientWrongPassword),
    HX_ENUM_NAME(sl_WrongCredentials),
    HX_ENUM_NAME(sl_WrongProxyCredentials),
    HX_ENUM_NAME(sl_AddrInUse),
    HX_ENUM_NAME(sl_NoServerPubKey),
    HX_ENUM_NAME(sl_ServerNotFound),
    HX_ENUM_NAME(sl_HTTP_TunnelConnectError),
    HX_ENUM_NAME(sl_ServerCertificateCorrupted),
    HX_ENUM_NAME(sl_InvalidServerCertificate),
    HX_ENUM_NAME(sl_RpcServerNameAlreadyInUse),
    HX_ENUM_NAME(sl_UnsupportedProtocol),
    HX_ENUM_NAME(sl_InvalidServerAddress),
    HX_ENUM_NAME(sl_ServerOverload),
    HX_ENUM_NAME(sl_ValueExists),
    HX_ENUM_NAME(sl_ValueMissing),
    HX_ENUM_NAME(sl_KeyExists),
    HX_ENUM_NAME(sl_KeyMissing),
    HX_ENUM_NAME(sl_NotFulfilledCondition),
    HX_ENUM_NAME(sl_ObjectInUse),
    HX_ENUM_NAME(sl_StopRecording),
    HX_ENUM_NAME(sl_NoMoreSessionsSupported),
    HX_ENUM_NAME(sl_SshNetworkNotRunning),
    HX_ENUM_NAME(sl_CouldntConnectSshNetworkOrTargetUrl),
    HX_ENUM_NAME(sl_CouldNotRetrieveSessionServerIP),
    HX_ENUM_NAME(sl_WrongSSHTunnelCredentials),
    HX_ENUM_NAME(sl_CouldNotFindSession),
    HX_ENUM_NAME(sl_SessionNotAuthenticated),
    HX_ENUM_NAME(sl_SessionAlreadyAuthenticated),
    HX_ENUM_NAME(sl_SessionAlreadyBound),
    HX_ENUM_NAME(sl_ObjectIsNotLocal),
    HX_ENUM_NAME(sl_ObjectWasRemoved),
    HX_ENUM_NAME(dl_CompressionError),
    HX_ENUM_NAME(dl_ContentMismatch),
    HX_ENUM_NAME(dl_JPEG_Error),
    HX_ENUM_NAME(dl_ServiceNotSupported),
    HX_ENUM_NAME(dl_MAPI_Error),
    HX_ENUM_NAME(dl_DXGI_AccessLost),
    HX_ENUM_NAME(dl_DXGI_NoDisplayFound),
    HX_ENUM_NAME(dl_DXGI_ToManyUsers),
    HX_ENUM_NAME(dl_KeyRemoved),
    HX_ENUM_NAME(dl_WrongLockCode),
    HX_ENUM_NAME(hx_NotInitialized),
    HX_ENUM_NAME(hx_CouldNotCreateFile),
    HX_ENUM_NAME(hx_CouldNotOpenFile),
    HX_ENUM_NAME(hx_CouldNotReadFile),
    HX_ENUM_NAME(hx_CouldNotWriteFile),
    HX_ENUM_NAME(hx_CouldNotInitializeLib),
    HX_ENUM_NAME(hx_CouldNotStartService),
    HX_ENUM_NAME(hx_CouldNotStartInSession),
    HX_ENUM_NAME(hx_CouldNotExecuteProcess),
    HX_ENUM_NAME(hx_ProcessCrashed),
    HX_ENUM_NAME(hx_LibIsNotInitialized),
    HX_ENUM_NAME(hx_NotSupportedFeature),
    HX_ENUM_NAME(hx_InvalidOffset),
    HX_ENUM_NAME(hx_WrongParameter),
    HX_ENUM_NAME(hx_CouldNotOpenDirectory),
    HX_ENUM_NAME(hx_IsNoFile),
    HX_ENUM_NAME(hx_IsNoDirectory),
    HX_ENUM_NAME(hx_DoesNotExists),
    HX_ENUM_NAME(hx_FileDoesNotExists),
    HX_ENUM_NAME(hx_PathDoesNotExists),
    HX_ENUM_NAME(hx_ProcessDoesNotExists),
    HX_ENUM_NAME(hx_WrongName),
    HX_ENUM_NAME(hx_DirNotEmpty),
    HX_ENUM_NAME(hx_UpdateInfoNotFound),
    HX_ENUM_NAME(hx_UserCanceldAction),
    HX_ENUM_NAME(hx_FileNotOpen),
    HX_ENUM_NAME(hx_Quit),
    HX_ENUM_NAME(hx_Quit_w_Restart),
    HX_ENUM_NAME(hx_NullPointer),
    HX_ENUM_NAME(hx_AsyncExec),
    HX_ENUM_NAME(hx_DoesNotMatch),
    HX_ENUM_NAME(hx_AccessDenied),
    HX_ENUM_NAME(hx_SharingViolation),
    HX_ENUM_NAME(hx_UnknownOsError),
    HX_ENUM_NAME(hx_UnknownOsNetworkError),
    HX_ENUM_NAME(hx_UnknownLibError),
    HX_ENUM_NAME(hx_ServiceAlreadyRunning),
    HX_ENUM_NAME(hx_ServiceAlreadyInstalled),
    HX_ENUM_NAME(hx_ServiceNotRunning),
    HX_ENUM_NAME(hx_WrongFormat),
    HX_ENUM_NAME(hx_WinSessionNotReady),
    HX_ENUM_NAME(hx_NotSupportedFormat),
    HX_ENUM_NAME(hx_PathNameToLong),
    HX_ENUM_NAME(hx_TiremCoreNotFound),
    HX_ENUM_NAME(hx_OutOfRessource),
    HX_ENUM_NAME(hx_InsufficientToken),
    HX_ENUM_NAME(hx_AccountRestriction),
    HX_ENUM_NAME(hx_CanceldSubscription),
    HX_ENUM_NAME(hx_ApplicationAlreadyRunning),
    HX_ENUM_NAME(Win_COM_Error),
    HX_ENUM_NAME(Win_Sys_Error),
    HX_ENUM_NAME(Win_MM_Error),
    HX_ENUM_NAME(OpenAL_Error),
    HX_ENUM_NAME(app_AppServerLoginFailed),
    HX_ENUM_NAME(faces_FlashNotFound),
    HX_ENUM_NAME(faces_SwfNotFound),
    HX_ENUM_NAME(faces_HtmlNotFound),
    HX_ENUM_NAME(faces_PreloadNotFound),
    HX_ENUM_NAME(faces_CouldNotGenerateTempFile),
    HX_ENUM_NAME(faces_FlashIsNoPluginDll),
    HX_ENUM_NAME(faces_FlashInitError),
    HX_ENUM_NAME(faces_NoFlashUrpConnection),
    HX_ENUM_NAME(faces_SwfStartTimeout),
    HX_ENUM_NAME(faces_OperatingSystemTooOld),
    HX_ENUM_NAME(faces_ColorDepthTooLow),
    HX_ENUM_NAME(faces_ERROR_INSTALLED_READER_NOT_FOUND),
    HX_ENUM_NAME(faces_ERROR_INSTALLED_READER_TOO_OLD),
    HX_ENUM_NAME(faces_ERROR_PREFERED_READER_TOO_OLD),
    HX_ENUM_NAME(faces_ERROR_INSTALLED_PLAYER_NOT_FOUND),
    HX_ENUM_NAME(faces_ERROR_INSTALLED_PLAYER_TOO_OLD),
    HX_ENUM_NAME(faces_ApplicationStartTimeout),
    HX_ENUM_NAME(dm_UserResponseTimeOut),
    HX_ENUM_NAME(dm_ReconnectFailed),
    HX_ENUM_NAME(dm_SFTP_ClientApplicationNotFound),
    HX_ENUM_NAME(dm_ZUD_CouldNotStart),
    HX_ENUM_NAME(dm_SupportJournalNotFound),
    HX_ENUM_NAME(dm_ReportCouldNotBeGenerated),
    HX_ENUM_NAME(dm_TooManyParticipants),
    HX_ENUM_NAME(dm_InvalidLogin),
    HX_ENUM_NAME(sl_ApplicationCancelsPackage),
});

namespace {
constinit EnumReverseTable gErrorIDNames;
}  // namespace

std::ostream& operator<<(std::ostream& os, ErrorID id)
{
  return printEnumValue(os, ErrorID2String, "ErrorID", static_cast<int>(id));
}

std::istream& operator>>(std::istream& is, ErrorID& id)
{
  int value = static_cast<int>(id);
  parseEnumValue(is, ErrorID2String, gErrorIDNames, value);
  id = static_cast<ErrorID>(value);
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
