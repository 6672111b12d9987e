// Throw-away certificates for the TLS tests, made with libcrypto the first time a test asks.
//
// One private CA signs three server leaves: a good one (localhost, www.qtest.localhost and
// 127.0.0.1), an expired one and one for another name. Nothing is checked in; the CA file lives
// in a temporary folder that is removed when the process ends.
#pragma once

#include <string>

// A server identity: certificate and private key, both PEM.
struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

struct TestCertificates {
    std::string caFile; // the CA certificate as a PEM file, for the client's CA option
    TlsIdentity good;
    TlsIdentity expired;
    TlsIdentity otherName;
};

// Made once per process, thread-safe; throws std::runtime_error when libcrypto fails.
const TestCertificates& GetTestCertificates();
