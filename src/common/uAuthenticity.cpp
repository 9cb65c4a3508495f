/*
 * Signs contents with Ed25519 through OpenSSL and checks such signatures against a list of public
 * keys. VerifyProgram takes the keys from the settings, VerifySignedFile loads the file into
 * memory, and VerifySignedContents splits off the trailer from the end and tries the keys in turn.
 * The remaining functions make key pairs and turn keys into text and back.
 */
#include "common/uAuthenticity.h"

#include "common/uRegistry.h"

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr char Magic[] = "TAVRSIG1";
// The array has nine bytes with its terminating null; only the eight letters go into the file.
// SignatureTrailerSize in the header counts the same 8, so the two must change together.
constexpr std::size_t MagicSize = 8;

// These deleters let the handles release OpenSSL's objects on every return path, early failures
// included.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TKeyHandle = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using TContextHandle = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

bool Verify(const std::uint8_t* contents, std::size_t size, const std::uint8_t* signature, const TPublicKey& key)
{
    TKeyHandle pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    TContextHandle context(EVP_MD_CTX_new());
    // The chain stops at a null handle before OpenSSL would use it. No digest is named because
    // Ed25519 does its own hashing. The results are compared with 1, as OpenSSL can also report
    // errors with negative values, which would count as true.
    return pkey && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature, SignatureSize, contents, size) == 1;
}

} // namespace

bool SignContents(const TBuffer& contents, const TPrivateKey& key, TBuffer& signedFile, std::string& error)
{
    TKeyHandle pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    TContextHandle context(EVP_MD_CTX_new());
    std::uint8_t signature[SignatureSize];
    // Goes in as the room in the buffer and comes back as the bytes written, which must again be
    // 64.
    std::size_t length = sizeof signature;
    if (!pkey || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, contents.data(), contents.size()) != 1 || length != SignatureSize) {
        error = "The file could not be signed";
        return false;
    }
    // The output is touched only after signing has succeeded, so a failure leaves the caller's
    // signedFile as it was.
    signedFile = contents;
    signedFile.insert(signedFile.end(), signature, signature + SignatureSize);
    signedFile.insert(signedFile.end(), Magic, Magic + MagicSize);
    return true;
}

bool VerifySignedContents(const TBuffer& signedFile, const std::vector<TPublicKey>& trusted, std::size_t& contentsSize, std::string& error)
{
    // The size is tested first: it keeps the pointer to the marker inside the buffer and the
    // subtraction further down from wrapping below zero. A file of exactly 72 bytes passes as one
    // with empty contents.
    if (signedFile.size() < SignatureTrailerSize ||
        CompareBuffers(signedFile.data() + signedFile.size() - MagicSize, reinterpret_cast<const std::uint8_t*>(Magic), MagicSize) != 0) {
        error = "The file carries no signature";
        return false;
    }
    if (trusted.empty()) {
        error = "No trusted key is set up on this panel";
        return false;
    }
    // For a file of 1072 bytes the contents are the first 1000, the signature starts at offset
    // 1000 and the marker at 1064.
    const std::size_t size = signedFile.size() - SignatureTrailerSize;
    const std::uint8_t* signature = signedFile.data() + size;
    // One matching key is enough, and contentsSize is set only on a match.
    for (const TPublicKey& key : trusted) {
        if (Verify(signedFile.data(), size, signature, key)) {
            contentsSize = size;
            return true;
        }
    }
    error = "The signature of the file is not valid";
    return false;
}

bool VerifySignedFile(const std::string& path, const std::vector<TPublicKey>& trusted, std::string& error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "The file cannot be read: " + file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const TBuffer contents(bytes.begin(), bytes.end());
    std::size_t size = 0;
    return VerifySignedContents(contents, trusted, size, error);
}

std::vector<TPublicKey> TrustedKeys()
{
    std::vector<TPublicKey> keys;
    std::string text;
    // The first value that cannot be read ends the list, so with "0", "1" and "3" stored the last
    // is not reached. A value that is no key is only skipped and the count goes on.
    for (int n = 0; ReadRegString(std::to_string(n), text, TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys"); ++n) {
        TPublicKey key;
        if (KeyFromText(text, key))
            keys.push_back(key);
        else
            qWarning("trusted key %d in the settings is not a public key; it is left out", n);
    }
    return keys;
}

bool VerifyProgram(const std::string& path, std::string& error) { return VerifySignedFile(path, TrustedKeys(), error); }

bool GenerateKeyPair(TPrivateKey& privateKey, TPublicKey& publicKey)
{
    // Must start as null, which tells EVP_PKEY_keygen to allocate the key itself.
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1)
        return false;
    // The handle takes ownership of the generated key here, so it is freed on return.
    TKeyHandle pkey(raw);
    std::size_t length = privateKey.size();
    // The public key is derived from the private bytes just exported, so the pair matches. When a
    // later step fails, privateKey may already have been written.
    return EVP_PKEY_get_raw_private_key(pkey.get(), privateKey.data(), &length) == 1 && length == privateKey.size() &&
           PublicKeyOf(privateKey, publicKey);
}

bool PublicKeyOf(const TPrivateKey& privateKey, TPublicKey& publicKey)
{
    TKeyHandle pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()));
    std::size_t length = publicKey.size();
    return pkey && EVP_PKEY_get_raw_public_key(pkey.get(), publicKey.data(), &length) == 1 && length == publicKey.size();
}

std::string KeyToText(const std::array<std::uint8_t, 32>& key)
{
    // The 32 bytes become 44 characters, the last one a "=" of padding.
    return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())).toBase64().toStdString();
}

bool KeyFromText(const std::string& text, std::array<std::uint8_t, 32>& key)
{
    // Surrounding white space, such as a line end after the key, is dropped first. The option
    // makes any other stray character fail the decoding, where the default would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that decodes to anything but 32 bytes is refused before the copy, which would otherwise
    // overrun the array or fill it partly; key stays unchanged.
    if (!decoded || decoded.decoded.size() != static_cast<qsizetype>(key.size()))
        return false;
    std::copy(decoded.decoded.begin(), decoded.decoded.end(), key.begin());
    return true;
}
