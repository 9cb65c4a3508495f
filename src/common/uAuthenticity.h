#pragma once
// Whether a program that arrives from outside (a service program on a stick, a downloaded
// update) comes from the maker: the file carries an Ed25519 signature of its contents in a
// trailer appended to it, checked against the public keys the panel trusts. The file travels
// alone and keeps its signature with it.
//
// Layout of a signed file: [contents] [signature: 64 bytes] ["TAVRSIG1": 8 bytes].

#include "common/uHelperFuncs.h"

#include <array>
#include <string>
#include <vector>

using TPublicKey = std::array<std::uint8_t, 32>;
using TPrivateKey = std::array<std::uint8_t, 32>; // the Ed25519 seed

constexpr std::size_t SignatureSize = 64;
constexpr std::size_t SignatureTrailerSize = SignatureSize + 8;

// Appends the trailer that signs contents with the private key.
bool SignContents(const TBuffer& contents, const TPrivateKey& key, TBuffer& signedFile, std::string& error);
// True when the trailer's signature is valid for the contents under one of the trusted keys;
// contentsSize is then the size of the contents without the trailer. Otherwise error says why.
bool VerifySignedContents(const TBuffer& signedFile, const std::vector<TPublicKey>& trusted, std::size_t& contentsSize, std::string& error);
// The same for a file on disk.
bool VerifySignedFile(const std::string& path, const std::vector<TPublicKey>& trusted, std::string& error);

// The public keys this panel trusts: the local-machine settings "TrustedKeys" under the
// application key, values "0", "1", ... (base64), numbered without gaps. None is built in.
std::vector<TPublicKey> TrustedKeys();
// Checks a program from outside against the trusted keys.
bool VerifyProgram(const std::string& path, std::string& error);

bool GenerateKeyPair(TPrivateKey& privateKey, TPublicKey& publicKey);
bool PublicKeyOf(const TPrivateKey& privateKey, TPublicKey& publicKey);

// Keys as text (base64), as they are kept in settings and key files.
std::string KeyToText(const std::array<std::uint8_t, 32>& key);
bool KeyFromText(const std::string& text, std::array<std::uint8_t, 32>& key);
