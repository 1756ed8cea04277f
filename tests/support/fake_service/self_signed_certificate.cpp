/*
 * Builds the key and certificate one OpenSSL call at a time, checking each, so the first failure
 * throws naming its step. The unique_ptrs in the result free whatever was already made.
 */
#include "support/fake_service/self_signed_certificate.h"

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace mivor::test {

namespace {

constexpr long kDaySeconds = 24L * 3600L;

void check(bool ok, const char* step) {
    if (!ok) {
        throw std::runtime_error(std::string("making the test certificate failed at ") + step);
    }
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate serves as both issuer and subject for the extension's context.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // The extension is freed before its result is checked, so it is released whether or not adding
    // succeeded.
    X509_EXTENSION_free(extension);
    check(added == 1, "add extension");
}

}  // namespace

SelfSignedCertificate makeSelfSignedCertificate() {
    SelfSignedCertificate made;
    made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(made.key != nullptr, "key");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    check(certificate != nullptr, "certificate");
    // Version value 2 is X.509 v3, which is required for the subjectAltName extension added below.
    check(X509_set_version(certificate, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1, "serial");
    // Validity runs from one day before now to one day after now.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -kDaySeconds) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), kDaySeconds) != nullptr, "not after");
    check(X509_set_pubkey(certificate, made.key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(certificate);
    static constexpr unsigned char kCommonName[] = "127.0.0.1";
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, kCommonName, -1, -1, 0) == 1,
          "common name");
    // Issuer equals subject, and the signature below uses the certificate's own key, which makes
    // it self-signed.
    check(X509_set_issuer_name(certificate, name) == 1, "issuer");
    // Clients match an IP address against the subjectAltName IP entry, not against the common
    // name.
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    check(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0, "signature");
    return made;
}

}  // namespace mivor::test
