/*
 * Checks the signing of program files: a signature made with a private key is accepted only for
 * unchanged contents and a trusted public key, keys survive the trip through text, and the trusted
 * keys are read from the machine's settings. Each test makes fresh key pairs, so none depends on a
 * stored key.
 */
#include "common/uAuthenticity.h"
#include "common/uPaths.h"
#include "common/uRegistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Authenticity, SignedContentsVerifyOnlyUnderTheRightKeyAndUnchanged)
{
    TPrivateKey maker, other;
    TPublicKey makerPublic, otherPublic;
    ASSERT_TRUE(GenerateKeyPair(maker, makerPublic));
    ASSERT_TRUE(GenerateKeyPair(other, otherPublic));
    // The literal is split because the E after \x7F would otherwise be read as a further hex
    // digit.
    const TBuffer program = StringToBytes("\x7F" "ELF a service program");
    TBuffer signedFile;
    std::string error;
    ASSERT_TRUE(SignContents(program, maker, signedFile, error)) << error;
    EXPECT_EQ(signedFile.size(), program.size() + SignatureTrailerSize);

    std::size_t size = 0;
    // The right key stands second, so the check must go on after a key that does not fit. The size
    // returned is that of the program without the trailer.
    EXPECT_TRUE(VerifySignedContents(signedFile, {otherPublic, makerPublic}, size, error)) << error;
    EXPECT_EQ(size, program.size());

    TBuffer tampered = signedFile;
    // Flips one bit within the program and leaves the trailer whole, so the file still counts as
    // signed but the signature no longer matches.
    tampered[3] ^= 0x01;
    const struct {
        const char* what;
        TBuffer file;
        std::vector<TPublicKey> keys;
        std::string error;
    } refused[] = {
        {"unsigned", program, {makerPublic}, "The file carries no signature"},
        {"short", TBuffer(10, 0), {makerPublic}, "The file carries no signature"},
        {"tampered", tampered, {makerPublic}, "The signature of the file is not valid"},
        {"untrusted signer", signedFile, {otherPublic}, "The signature of the file is not valid"},
        {"no key set up", signedFile, {}, "No trusted key is set up on this panel"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(VerifySignedContents(c.file, c.keys, size, why)) << c.what;
        EXPECT_EQ(why, c.error) << c.what;
    }
}

TEST(Authenticity, KeysAsText)
{
    TPrivateKey key;
    TPublicKey publicKey, derived, parsed;
    ASSERT_TRUE(GenerateKeyPair(key, publicKey));
    ASSERT_TRUE(PublicKeyOf(key, derived));
    EXPECT_EQ(derived, publicKey);
    EXPECT_TRUE(KeyFromText(KeyToText(publicKey) + "\n", parsed));
    EXPECT_EQ(parsed, publicKey);
    // "AAAA" is valid base64 but decodes to three bytes, too few for a key.
    for (const char* bad : {"", "not base64!", "AAAA"})
        EXPECT_FALSE(KeyFromText(bad, parsed)) << bad;
}

TEST(Authenticity, TrustedKeysComeFromTheLocalMachineSettings)
{
    QTemporaryDir folder;
    // Paths() is shared by the whole program, so the old value is put back at the end for the
    // tests that follow.
    const TPaths saved = Paths();
    Paths().SettingsFolder = folder.path().toStdString();
    TPrivateKey key;
    TPublicKey publicKey;
    ASSERT_TRUE(GenerateKeyPair(key, publicKey));
    EXPECT_TRUE(TrustedKeys().empty());
    const std::string trusted = RegKeyApplication + "\\TrustedKeys";
    ASSERT_TRUE(WriteRegString("0", KeyToText(publicKey), TRootKey::LocalMachine, trusted));
    ASSERT_TRUE(WriteRegString("1", "garbage", TRootKey::LocalMachine, trusted));
    // Values are numbered from 0 and reading ends at the missing 2. The same key is used again, so
    // reading on would show as a second copy in the list.
    ASSERT_TRUE(WriteRegString("3", KeyToText(publicKey), TRootKey::LocalMachine, trusted)); // after a gap: not read
    EXPECT_EQ(TrustedKeys(), std::vector<TPublicKey>{publicKey});
    Paths() = saved;
}
