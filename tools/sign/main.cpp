// sign: the maker's signing of programs for the panel.
//   sign keygen KEYFILE          new key pair; the private key goes to KEYFILE (0600), the public key is printed
//   sign pubkey KEYFILE          prints the public key of a private key
//   sign sign KEYFILE FILE [OUT] appends the signature trailer (to OUT, else FILE itself, replaced atomically)
//   sign verify PUBLICKEY FILE   checks a signed file against a public key (text as printed by keygen)
#include "common/uAuthenticity.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <iostream>

namespace {

int Fail(const std::string& text)
{
    std::cerr << "sign: " << text << "\n";
    return 1;
}

bool ReadAll(const QString& path, TBuffer& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    bytes.assign(data.begin(), data.end());
    return true;
}

// QSaveFile writes to a temporary file and puts it in place of the target only at commit(). Each
// early return drops the temporary file and leaves the old target as it was. The permissions are
// set before the commit, so the file appears under its final name with them already in force; an
// empty set skips that step.
bool WriteAtomically(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    if (permissions && !file.setPermissions(permissions))
        return false;
    return file.commit();
}

// False covers both a file that can't be read and text that isn't a key, so callers report the two
// alike. The text is handed over whole, with the newline that KeyGen puts after the key.
bool ReadPrivateKey(const QString& path, TPrivateKey& key)
{
    TBuffer text;
    return ReadAll(path, text) && KeyFromText(std::string(text.begin(), text.end()), key);
}

int KeyGen(const QString& keyFile)
{
    // Replacing an existing key file would lose the private key in it, so the command stops before
    // a new pair is made.
    if (QFile::exists(keyFile))
        return Fail("will not overwrite " + keyFile.toStdString());
    TPrivateKey privateKey;
    TPublicKey publicKey;
    if (!GenerateKeyPair(privateKey, publicKey))
        return Fail("no key pair could be made");
    // The private key is stored first: a public key is printed only once its private half is on
    // disk.
    if (!WriteAtomically(keyFile, QByteArray::fromStdString(KeyToText(privateKey) + "\n"), QFile::ReadOwner | QFile::WriteOwner))
        return Fail("cannot write " + keyFile.toStdString());
    std::cout << KeyToText(publicKey) << "\n";
    return 0;
}

int PubKey(const QString& keyFile)
{
    TPrivateKey privateKey;
    TPublicKey publicKey;
    if (!ReadPrivateKey(keyFile, privateKey) || !PublicKeyOf(privateKey, publicKey))
        return Fail("not a private key file: " + keyFile.toStdString());
    std::cout << KeyToText(publicKey) << "\n";
    return 0;
}

// The input is read completely into memory before anything is written, so out may name the same
// file as the input.
int Sign(const QString& keyFile, const QString& file, const QString& out)
{
    TPrivateKey key;
    if (!ReadPrivateKey(keyFile, key))
        return Fail("not a private key file: " + keyFile.toStdString());
    TBuffer contents, signedFile;
    if (!ReadAll(file, contents))
        return Fail("cannot read " + file.toStdString());
    std::string error;
    if (!SignContents(contents, key, signedFile, error))
        return Fail(error);
    // Taken from the input, not from out, so that a signed program keeps its execute bit under a
    // new name too.
    const QFile::Permissions permissions = QFile(file).permissions();
    if (!WriteAtomically(out, QByteArray(reinterpret_cast<const char*>(signedFile.data()), static_cast<qsizetype>(signedFile.size())), permissions))
        return Fail("cannot write " + out.toStdString());
    return 0;
}

// The public key is the argument's text itself, not the name of a file, unlike the private key in
// the other commands.
int Verify(const QString& keyText, const QString& file)
{
    TPublicKey key;
    if (!KeyFromText(keyText.toStdString(), key))
        return Fail("not a public key: " + keyText.toStdString());
    std::string error;
    if (!VerifySignedFile(file.toStdString(), {key}, error))
        return Fail(error);
    std::cout << "valid\n";
    return 0;
}

} // namespace

// The exit code is 0 for success, 1 when a command fails and 2 for a wrong command line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, so that case matches no command
    // and reaches the usage text.
    const QString command = args.value(0);
    if (command == "keygen" && args.size() == 2)
        return KeyGen(args[1]);
    if (command == "pubkey" && args.size() == 2)
        return PubKey(args[1]);
    // Without OUT the list has three entries, 0 to 2, so value(3, ...) falls back to FILE and the
    // file is signed in place.
    if (command == "sign" && (args.size() == 3 || args.size() == 4))
        return Sign(args[1], args[2], args.value(3, args[2]));
    if (command == "verify" && args.size() == 3)
        return Verify(args[1], args[2]);
    std::cerr << "usage: sign keygen KEYFILE | sign pubkey KEYFILE | sign sign KEYFILE FILE [OUT] | sign verify PUBLICKEY FILE\n";
    return 2;
}
