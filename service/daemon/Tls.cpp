/*
 * Builds the listener's TLS configuration from the certificate and key files the service config
 * names. Qt parses the PEM certificate and key, trying RSA and then EC, and OpenSSL separately
 * checks that the key is the certificate's own. TlsFromFiles returns nothing without touching
 * error when no certificate is configured, and nothing with error set when a file cannot be read,
 * holds no PEM, or the key does not fit.
 */
#include "Tls.h"

#include <QFile>
#include <QSslKey>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Whether the PEM key is the certificate's: with another, every handshake fails and no
// client learns why.
bool KeyFitsCertificate(const QByteArray &certificate, const QByteArray &key)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> certificateBytes(
        BIO_new_mem_buf(certificate.constData(), int(certificate.size())), BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBytes(BIO_new_mem_buf(key.constData(), int(key.size())), BIO_free);
    const std::unique_ptr<X509, decltype(&X509_free)> x509(
        PEM_read_bio_X509(certificateBytes.get(), nullptr, nullptr, nullptr), X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        // No passphrase: never a prompt on the terminal.
        PEM_read_bio_PrivateKey(keyBytes.get(), nullptr, [](char *, int, int, void *) { return 0; }, nullptr),
        EVP_PKEY_free);
    // A failed BIO or PEM read leaves a null pointer and the answer is false;
    // X509_check_private_key gives 1 only when the key matches the certificate's public key.
    return x509 && pkey && X509_check_private_key(x509.get(), pkey.get()) == 1;
}

} // namespace

std::optional<QSslConfiguration> TlsFromFiles(const ServiceConfig &config, QString *error)
{
    // An empty certificate path leaves error as it was, so a caller tells "no TLS" from "bad TLS"
    // by the configured path.
    if (config.tlsCertificate.isEmpty())
        return std::nullopt;
    QFile certificateFile(config.tlsCertificate), keyFile(config.tlsKey);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1 or %2").arg(config.tlsCertificate, config.tlsKey);
        return std::nullopt;
    }
    const QByteArray certificate = certificateFile.readAll(), key = keyFile.readAll();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate, QSsl::Pem));
    // QSslKey needs the algorithm up front: a key that parses as neither RSA nor EC stays null and
    // is refused below.
    tls.setPrivateKey(QSslKey(key, QSsl::Rsa, QSsl::Pem));
    if (tls.privateKey().isNull())
        tls.setPrivateKey(QSslKey(key, QSsl::Ec, QSsl::Pem));
    if (tls.localCertificate().isNull() || tls.privateKey().isNull()) {
        *error = QStringLiteral("%1 and %2 hold no PEM certificate and key").arg(config.tlsCertificate, config.tlsKey);
        return std::nullopt;
    }
    if (!KeyFitsCertificate(certificate, key)) {
        *error = QStringLiteral("the key in %1 is not the key of the certificate in %2: no client could connect")
                     .arg(config.tlsKey, config.tlsCertificate);
        return std::nullopt;
    }
    return tls;
}

