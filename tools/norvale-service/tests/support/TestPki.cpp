#include "TestPki.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <stdexcept>

namespace nsvc::test {

namespace {
struct Free {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what)
{
  if (!ok)
    throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

Key newKey()
{
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, value);
  check(X509_add_ext(certificate, extension, -1) == 1, "add extension");
  X509_EXTENSION_free(extension);
}

// A certificate for `subjectKey`, signed by `issuerKey` (self-signed when
// `issuer` is null), valid from an hour ago for a day.
Certificate newCertificate(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey,
                           long serial, const std::string& otherAddress = {})
{
  Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* cert = certificate.get();
  check(X509_set_version(cert, 2) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) == 1, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
  check(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "not after");
  check(X509_set_pubkey(cert, subjectKey) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0) == 1,
        "subject");
  check(X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  X509* signer = issuer ? issuer : cert;
  if (issuer) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    // A further name that is no IPv4 address is a host name ("localhost").
    in_addr parsed{};
    const char* kind = inet_pton(AF_INET, otherAddress.c_str(), &parsed) == 1 ? ",IP:" : ",DNS:";
    const std::string names = "IP:127.0.0.1" + (otherAddress.empty() ? std::string() : kind + otherAddress);
    addExtension(cert, signer, NID_subject_alt_name, names.c_str());
  } else {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
  }
  check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign");
  return certificate;
}

std::unique_ptr<FILE, Free> openForWriting(const std::string& path)
{
  std::unique_ptr<FILE, Free> file(std::fopen(path.c_str(), "w"));
  check(file != nullptr, path.c_str());
  return file;
}
}  // namespace

TestPki makeTestPki(const std::string& folder, const std::string& name, const std::string& otherAddress)
{
  TestPki pki{folder + "/" + name + "-ca.pem", folder + "/" + name + "-server.pem",
              folder + "/" + name + "-server.key"};
  try {
    const Key caKey = newKey();
    const std::string caName = "norvale test authority " + name;
    const Certificate ca = newCertificate(caName.c_str(), caKey.get(), nullptr, caKey.get(), 1);
    const Key serverKey = newKey();
    const Certificate server = newCertificate("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), 2, otherAddress);

    check(PEM_write_X509(openForWriting(pki.caFile).get(), ca.get()) == 1, "write authority");
    check(PEM_write_X509(openForWriting(pki.certificateFile).get(), server.get()) == 1, "write certificate");
    check(PEM_write_PrivateKey(openForWriting(pki.privateKeyFile).get(), serverKey.get(), nullptr, nullptr, 0,
                               nullptr, nullptr) == 1,
          "write key");
  } catch (const std::exception& failure) {
    ADD_FAILURE() << failure.what();
  }
  return pki;
}

}  // namespace nsvc::test
