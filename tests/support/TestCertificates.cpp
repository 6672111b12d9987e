// Makes the throw-away CA and server leaves of the TLS tests with libcrypto.
#include "TestCertificates.h"

#include "TempDir.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// 86400 seconds; validity offsets below are given in multiples of it.
constexpr long kDay = 24 * 60 * 60;

// One overload per OpenSSL type lets each unique_ptr free its object with the matching libcrypto
// free function.
struct OpenSslFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using CertPtr = std::unique_ptr<X509, OpenSslFree>;

// For example, a failed signature throws "test certificates: signing".
void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

KeyPtr MakeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    // The context names the issuer and subject certificates, so "hash" and "keyid:always" can be
    // worked out from their keys. For a CA both are the certificate itself.
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, OpenSslFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

// Issuer null makes a self-signed CA. Validity is given as seconds from now.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long notBefore,
                        long notAfter, const char* subjectAltName)
{
    // Counts across the process: the CA gets serial 1 and the three leaves get 2, 3 and 4, in the
    // order the store makes them.
    static long serial = 1;
    CertPtr cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The version field is zero-based, so 2 means X.509 v3, the version that carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Each bound is now plus the given seconds: -kDay gives yesterday, 30 * kDay thirty days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvale tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed CA is its own signer, so its issuer name equals its subject name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // The subject key identifier is added first for every certificate. A leaf's "keyid:always" is
    // read from the CA's own identifier, which the CA got the same way.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Only leaves use subjectAltName; the CA passes nullptr and never reaches this.
        AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
    }
    // A leaf is signed with the CA key, a CA with its own key, both with SHA-256.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string ToPem(X509* cert, EVP_PKEY* key)
{
    std::unique_ptr<BIO, OpenSslFree> bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr, "memory BIO");
    // Either argument may be null. Passing both would write the certificate first and then the key
    // into one text.
    if (cert)
        Check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM certificate");
    if (key)
        Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer; the returned string copies it before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

TlsIdentity MakeLeaf(X509* ca, EVP_PKEY* caKey, const char* commonName, long notBefore, long notAfter,
                     const char* subjectAltName)
{
    KeyPtr key = MakeKey();
    CertPtr cert = MakeCertificate(key.get(), commonName, ca, caKey, notBefore, notAfter, subjectAltName);
    return {ToPem(cert.get(), nullptr), ToPem(nullptr, key.get())};
}

// Owns the folder of the CA file, which goes when the process ends.
class CertificateStore {
public:
    CertificateStore()
    {
        // An empty path means mkdtemp failed.
        Check(!m_folder.Path().empty(), "temporary folder");
        KeyPtr caKey = MakeKey();
        CertPtr ca = MakeCertificate(caKey.get(), "Quorvale test CA", nullptr, nullptr, -kDay, 30 * kDay, nullptr);
        m_certificates.caFile = m_folder.Write("ca.pem", ToPem(ca.get(), nullptr));
        std::error_code ec;
        // file_size with an error_code returns a huge value on error, so ec is checked as well as
        // the size.
        Check(std::filesystem::file_size(m_certificates.caFile, ec) > 0 && !ec, "CA file");

        const char* goodNames = "DNS:localhost,DNS:www.qtest.localhost,IP:127.0.0.1";
        m_certificates.good = MakeLeaf(ca.get(), caKey.get(), "localhost", -kDay, 30 * kDay, goodNames);
        // Same names as the good leaf, valid from ten days ago until yesterday, so only the dates
        // fail.
        m_certificates.expired = MakeLeaf(ca.get(), caKey.get(), "localhost", -10 * kDay, -kDay, goodNames);
        // Signed by the same CA and within its dates, but no name matches localhost or 127.0.0.1.
        m_certificates.otherName =
            MakeLeaf(ca.get(), caKey.get(), "other.example.test", -kDay, 30 * kDay, "DNS:other.example.test");
    }

    const TestCertificates& Certificates() const { return m_certificates; }

private:
    TempDir m_folder;
    TestCertificates m_certificates;
};

} // namespace

const TestCertificates& GetTestCertificates()
{
    // A function-local static: built once on the first call, with thread-safe initialisation. It
    // is destroyed at process exit, when its TempDir removes the CA folder. If construction
    // throws, the next call tries again.
    static const CertificateStore store;
    return store.Certificates();
}
