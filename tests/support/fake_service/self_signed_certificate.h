#pragma once

// A throw-away certificate for the fake service's https variant: an EC P-256
// key and a certificate for 127.0.0.1 signed by that same key, valid from a
// day ago for a day. No client trusts it, which is what the tests need.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace mivor::test {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

struct SelfSignedCertificate {
    std::unique_ptr<EVP_PKEY, EvpKeyFree> key;
    std::unique_ptr<X509, X509Free> certificate;
};

// Throws std::runtime_error when OpenSSL fails.
SelfSignedCertificate makeSelfSignedCertificate();

}  // namespace mivor::test
