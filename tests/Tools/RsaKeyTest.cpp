#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuillmarshEngine/Tools/RsaKey.h"

namespace QuillmarshEngine { namespace Tools { namespace {

/* One key pair made elsewhere, in the forms other tools write: PKCS#8 and PKCS#1 private,
   SubjectPublicKeyInfo and PKCS#1 public, and a signature of "abc" made with it (RSA-PSS,
   SHA-256, MGF1 with SHA-256, 32-byte salt) */
constexpr std::string_view Pkcs8Pem = R"(-----BEGIN PRIVATE KEY-----
MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAM48PwAT57EhPbF3
3f3bEFqgRmi9amM/6tj/F9g3IrPeQ9y9upwYkrAI+sbcGE852ASaTSej6zfxjkNv
xobmUHYRP52FiliaIvobfMjZ679mVR89RXyODSvwk4k3anjqUY5zYo3RiAg6uCPT
2nAxG4MAHl+MTV3Peqvh9F6QGhHfAgMBAAECgYBFJiIhjosC8xhSZtSCB2+GU3MI
L2p6eLXvqCiAkIwMLxwl6V+mcv7ME1ayUp28ArMRaAMypV161n1S0ymHlbWoJqsn
okw6Wod/LNSoSGnXn2yqUEuMcjYJtC9N+HSJIwm1Dnr33S0jcSzUwPOkM1s3mXhJ
/AjV5+EoVlB3EaKBgQJBAOjUpzxIjoNhLQZ0ZAdgVjbik8uLIQuwNgMPOkc9+5lJ
g3FU7vpJaZSYAbVojaXlSKUHy7OfkiX7zvYH+5c7dL8CQQDiwhQGD4XtQtFvfIJm
u5hsa75743NTLKkC0yeWOpdHKmLw52duW8LamDNLMzeUALgrUu57DIMG3uF+nMzS
9wrhAkAqwZpwbJaXM8oz7D3OSPesHpGriEIqRlK03yABozVH4gMcVc+I8OBNpFhz
+t5AP8nGXJcgxkXtab+I2NBv5kA7AkAbunvUWeWYo8kUhvczNNFowKwkXiXmD9oC
/Gsk1blV/Hro1oMxXYswS9hJ49NyB7x9n8CFz3veRTbx0p7BVXBBAkEAlFETs/Gv
cBYIsCgwtSIj80q74Ol+fLj12ClIec3qnoqNNYMiE524SSt2SLaKvZY1mmBlaHC1
yNO30px6WNiVLg==
-----END PRIVATE KEY-----
)";
constexpr std::string_view Pkcs1Pem = R"(-----BEGIN RSA PRIVATE KEY-----
MIICXAIBAAKBgQDOPD8AE+exIT2xd9392xBaoEZovWpjP+rY/xfYNyKz3kPcvbqc
GJKwCPrG3BhPOdgEmk0no+s38Y5Db8aG5lB2ET+dhYpYmiL6G3zI2eu/ZlUfPUV8
jg0r8JOJN2p46lGOc2KN0YgIOrgj09pwMRuDAB5fjE1dz3qr4fRekBoR3wIDAQAB
AoGARSYiIY6LAvMYUmbUggdvhlNzCC9qeni176gogJCMDC8cJelfpnL+zBNWslKd
vAKzEWgDMqVdetZ9UtMph5W1qCarJ6JMOlqHfyzUqEhp159sqlBLjHI2CbQvTfh0
iSMJtQ56990tI3Es1MDzpDNbN5l4SfwI1efhKFZQdxGigYECQQDo1Kc8SI6DYS0G
dGQHYFY24pPLiyELsDYDDzpHPfuZSYNxVO76SWmUmAG1aI2l5UilB8uzn5Il+872
B/uXO3S/AkEA4sIUBg+F7ULRb3yCZruYbGu+e+NzUyypAtMnljqXRypi8OdnblvC
2pgzSzM3lAC4K1LuewyDBt7hfpzM0vcK4QJAKsGacGyWlzPKM+w9zkj3rB6Rq4hC
KkZStN8gAaM1R+IDHFXPiPDgTaRYc/reQD/JxlyXIMZF7Wm/iNjQb+ZAOwJAG7p7
1FnlmKPJFIb3MzTRaMCsJF4l5g/aAvxrJNW5Vfx66NaDMV2LMEvYSePTcge8fZ/A
hc973kU28dKewVVwQQJBAJRRE7Pxr3AWCLAoMLUiI/NKu+Dpfny49dgpSHnN6p6K
jTWDIhOduEkrdki2ir2WNZpgZWhwtcjTt9KceljYlS4=
-----END RSA PRIVATE KEY-----
)";
constexpr std::string_view SpkiPem = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDOPD8AE+exIT2xd9392xBaoEZo
vWpjP+rY/xfYNyKz3kPcvbqcGJKwCPrG3BhPOdgEmk0no+s38Y5Db8aG5lB2ET+d
hYpYmiL6G3zI2eu/ZlUfPUV8jg0r8JOJN2p46lGOc2KN0YgIOrgj09pwMRuDAB5f
jE1dz3qr4fRekBoR3wIDAQAB
-----END PUBLIC KEY-----
)";
constexpr std::string_view RsaPublicPem = R"(-----BEGIN RSA PUBLIC KEY-----
MIGJAoGBAM48PwAT57EhPbF33f3bEFqgRmi9amM/6tj/F9g3IrPeQ9y9upwYkrAI
+sbcGE852ASaTSej6zfxjkNvxobmUHYRP52FiliaIvobfMjZ679mVR89RXyODSvw
k4k3anjqUY5zYo3RiAg6uCPT2nAxG4MAHl+MTV3Peqvh9F6QGhHfAgMBAAE=
-----END RSA PUBLIC KEY-----
)";
constexpr std::string_view SmallPem = R"(-----BEGIN PUBLIC KEY-----
MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAMJkKrS+0KW36S5IPG6VlpAtJN7w/KBt
LB6AdvNq3LRUdkQOIaX2AnBve+ORH5raZrXbl5jC/pbEDyvu8Zhz1fsCAwEAAQ==
-----END PUBLIC KEY-----
)";
constexpr const char* AbcSignatureHex =
    "ac5b826f8f4771b83d4a024563565c655cf710268df2c91102f481c428b5efb5ab7c7a1b6a45dee0519114263ca7aba6"
    "b2f1aa8e35f810aebd3accafdd2c6e688b7f8c40dd833c3d08e1f7f012cda46be9230073c0df0a93d74597a43342cadb"
    "f837ad251c2131ebbf9a0823cf9bfaa39664e309b1fa5bc7aad1ece34a37a093";

std::vector<char> fromHex(std::string_view hex) {
    std::vector<char> out;
    for(std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(std::string{hex.substr(i, 2)}, nullptr, 16)));
    return out;
}

std::span<const char> text(std::string_view s) { return {s.data(), s.size()}; }

/* Generating is slow; the tests share two keys */
const RsaKey& generatedKey() {
    static const RsaKey key = *RsaKey::generate(1024);
    return key;
}

/* Signatures of 130 bytes, not a multiple of 4 */
const RsaKey& otherKey() {
    static const RsaKey key = *RsaKey::generate(1040);
    return key;
}

TEST(RsaKeyTest, generate) {
    const RsaKey& key = generatedKey();
    EXPECT_TRUE(key.isPrivate());
    EXPECT_EQ(key.bits(), 1024u);
    EXPECT_EQ(key.signatureSize(), 128u);
    EXPECT_NE(key.fingerprint(), otherKey().fingerprint());
    EXPECT_EQ(otherKey().bits(), 1040u);
    EXPECT_EQ(otherKey().signatureSize(), 130u);

    const RsaKey publicKey = key.publicKey();
    EXPECT_FALSE(publicKey.isPrivate());
    EXPECT_EQ(publicKey.bits(), 1024u);
    EXPECT_EQ(publicKey.fingerprint(), key.fingerprint());
    EXPECT_EQ(publicKey.publicKey().toDer(), publicKey.toDer());
}

TEST(RsaKeyTest, generateInvalid) {
    EXPECT_EQ(RsaKey::generate(1008).error(), "can't make a key of 1008 bits, expected a multiple of 16 from 1024 to 4096");
    EXPECT_EQ(RsaKey::generate(4112).error(), "can't make a key of 4112 bits, expected a multiple of 16 from 1024 to 4096");
    EXPECT_EQ(RsaKey::generate(2040).error(), "can't make a key of 2040 bits, expected a multiple of 16 from 1024 to 4096");
    EXPECT_FALSE(RsaKey::generate(0));
}

TEST(RsaKeyTest, derAndPemRoundTrip) {
    for(const RsaKey* key: {&generatedKey(), &otherKey()}) {
        for(const RsaKey& k: {key->publicKey(), *RsaKey::fromDer(key->toDer())}) {
            const std::vector<char> der = k.toDer();
            const Utils::Result<RsaKey> fromDer = RsaKey::fromDer(der);
            ASSERT_TRUE(fromDer) << fromDer.error();
            EXPECT_EQ(fromDer->isPrivate(), k.isPrivate());
            EXPECT_EQ(fromDer->toDer(), der);

            const std::string pem = k.toPem();
            const Utils::Result<RsaKey> fromPem = RsaKey::fromPem(pem);
            ASSERT_TRUE(fromPem) << fromPem.error();
            EXPECT_EQ(fromPem->toDer(), der);
            EXPECT_EQ(RsaKey::fromBytes(text(pem))->toDer(), der);
            EXPECT_EQ(RsaKey::fromBytes(der)->toDer(), der);
            EXPECT_EQ(fromPem->fingerprint(), key->fingerprint());
        }
    }

    /* The PEM layout other tools expect: labelled lines of 64 characters */
    const std::string pem = generatedKey().toPem();
    EXPECT_TRUE(pem.starts_with("-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_TRUE(pem.ends_with("\n-----END RSA PRIVATE KEY-----\n"));
    EXPECT_EQ(pem.find('\n', 32) - 32, 64u);
    EXPECT_TRUE(generatedKey().publicKey().toPem().starts_with("-----BEGIN PUBLIC KEY-----\n"));
}

TEST(RsaKeyTest, importOtherTools) {
    /* Private and public keys written elsewhere come in, and come out in the same forms as the
       other tools write them, byte for byte */
    const Utils::Result<RsaKey> pkcs8 = RsaKey::fromPem(Pkcs8Pem);
    ASSERT_TRUE(pkcs8) << pkcs8.error();
    EXPECT_TRUE(pkcs8->isPrivate());
    EXPECT_EQ(pkcs8->toPem(), Pkcs1Pem);
    EXPECT_EQ(pkcs8->publicKey().toPem(), SpkiPem);

    const Utils::Result<RsaKey> pkcs1 = RsaKey::fromPem(Pkcs1Pem);
    ASSERT_TRUE(pkcs1) << pkcs1.error();
    EXPECT_EQ(pkcs1->toPem(), Pkcs1Pem);

    for(const std::string_view pem: {SpkiPem, RsaPublicPem}) {
        const Utils::Result<RsaKey> key = RsaKey::fromPem(pem);
        ASSERT_TRUE(key) << key.error();
        EXPECT_FALSE(key->isPrivate());
        EXPECT_EQ(key->toPem(), SpkiPem);
        EXPECT_EQ(key->fingerprint(), pkcs8->fingerprint());
        /* The signature made elsewhere verifies, and one made here is the same scheme */
        EXPECT_TRUE(key->verify(text("abc"), fromHex(AbcSignatureHex)));
        EXPECT_TRUE(key->verify(text("abc"), *pkcs8->sign(text("abc"))));
    }

    /* Text around the block and CRLF line ends are fine */
    std::string crlf = "a comment line\r\n";
    for(const char c: SpkiPem) {
        if(c == '\n') crlf += '\r';
        crlf += c;
    }
    crlf += "trailing text\n";
    EXPECT_TRUE(RsaKey::fromPem(crlf));
}

TEST(RsaKeyTest, importInvalid) {
    EXPECT_EQ(RsaKey::fromDer({}).error(), "the key data is empty");
    EXPECT_TRUE(RsaKey::fromDer(text("not a key")).error().starts_with("not an RSA key in DER form: "));
    EXPECT_EQ(RsaKey::fromPem(SmallPem).error(), "the key has 512 bits, expected 1024 to 4096");

    /* Every truncation of a valid key is refused */
    for(const RsaKey& key: {generatedKey().publicKey(), *RsaKey::fromDer(generatedKey().toDer())}) {
        const std::vector<char> der = key.toDer();
        for(std::size_t size = 0; size != der.size(); ++size)
            ASSERT_FALSE(RsaKey::fromDer(std::span<const char>{der}.first(size))) << size;
    }
}

TEST(RsaKeyTest, importPemInvalid) {
    /* Every occurrence of from replaced by to */
    const auto replaced = [](std::string_view pem, std::string_view from, std::string_view to) {
        std::string out{pem};
        for(std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
        return out;
    };
    EXPECT_EQ(RsaKey::fromPem("").error(), "no PEM block found");
    EXPECT_EQ(RsaKey::fromPem("-----BEGIN PUBLIC KEY\nAAAA\n").error(), "the PEM block's first line is damaged");
    EXPECT_EQ(RsaKey::fromPem(replaced(SpkiPem, "END PUBLIC", "END PRIVATE")).error(), "the PEM block \"PUBLIC KEY\" has no end line");
    EXPECT_EQ(RsaKey::fromPem(replaced(SpkiPem, "PUBLIC KEY", "CERTIFICATE")).error(), "the PEM block \"CERTIFICATE\" is not an RSA key");
    EXPECT_EQ(RsaKey::fromPem("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIC\n-----END ENCRYPTED PRIVATE KEY-----\n").error(), "encrypted keys are not supported");
    EXPECT_EQ(RsaKey::fromPem("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nMIIC\n-----END RSA PRIVATE KEY-----\n").error(), "encrypted keys are not supported");
    EXPECT_EQ(RsaKey::fromPem("-----BEGIN PUBLIC KEY-----\n\n-----END PUBLIC KEY-----\n").error(), "the PEM block \"PUBLIC KEY\" is empty");
    EXPECT_EQ(RsaKey::fromPem(replaced(SpkiPem, "MIGf", "MI*f")).error(), "the PEM block \"PUBLIC KEY\" is not valid base64");

    /* The label has to say what the key is */
    EXPECT_EQ(RsaKey::fromPem(replaced(Pkcs1Pem, "RSA PRIVATE KEY", "PUBLIC KEY")).error(), "the PEM block \"PUBLIC KEY\" holds a private key");
    EXPECT_EQ(RsaKey::fromPem(replaced(SpkiPem, "PUBLIC KEY", "PRIVATE KEY")).error(), "the PEM block \"PRIVATE KEY\" holds a public key");
}

TEST(RsaKeyTest, signVerify) {
    const RsaKey& key = generatedKey();
    const RsaKey publicKey = key.publicKey();
    const std::string message = "The quick brown fox jumps over the lazy dog";
    const Utils::Result<std::vector<char>> signature = key.sign(text(message));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->size(), 128u);
    EXPECT_TRUE(publicKey.verify(text(message), *signature));
    EXPECT_TRUE(key.verify(text(message), *signature));
    EXPECT_TRUE(publicKey.verifyDigest(sha256(std::string_view{message}), *signature));

    /* The salt is random: every signature differs, and each verifies */
    const std::vector<char> again = *key.signDigest(sha256(std::string_view{message}));
    EXPECT_NE(again, *signature);
    EXPECT_TRUE(publicKey.verify(text(message), again));

    EXPECT_TRUE(publicKey.verify({}, *key.sign({})));
    EXPECT_EQ(publicKey.sign(text(message)).error(), "can't sign with a public key");
}

TEST(RsaKeyTest, verifyRejectsChanges) {
    const RsaKey& key = generatedKey();
    const RsaKey publicKey = key.publicKey();
    std::string message = "signed data";
    const std::vector<char> signature = *key.sign(text(message));

    for(std::size_t bit = 0; bit != message.size()*8; ++bit) {
        std::string changed = message;
        changed[bit/8] ^= char(1 << bit%8);
        ASSERT_EQ(publicKey.verify(text(changed), signature).error(), "signature does not match") << bit;
    }
    for(std::size_t bit = 0; bit != signature.size()*8; ++bit) {
        std::vector<char> changed = signature;
        changed[bit/8] ^= char(1 << bit%8);
        ASSERT_EQ(publicKey.verify(text(message), changed).error(), "signature does not match") << bit;
    }

    /* Truncated or padded signatures, and a signature by another key */
    EXPECT_EQ(publicKey.verify(text(message), std::span<const char>{signature}.first(127)).error(), "signature is 127 bytes, expected 128");
    EXPECT_EQ(publicKey.verify(text(message), {}).error(), "signature is 0 bytes, expected 128");
    std::vector<char> longer = signature;
    longer.push_back(0);
    EXPECT_EQ(publicKey.verify(text(message), longer).error(), "signature is 129 bytes, expected 128");
    EXPECT_EQ(RsaKey::fromPem(SpkiPem)->verify(text(message), signature).error(), "signature does not match");
    EXPECT_EQ(otherKey().verify(text(message), signature).error(), "signature is 128 bytes, expected 130");
    EXPECT_EQ(publicKey.verify(text(message), std::vector<char>(128, '\xff')).error(), "signature does not match");
}

TEST(RsaKeyTest, changedKeyRejected) {
    const std::string message = "signed data";
    const RsaKey& key = generatedKey();
    const std::vector<char> signature = *key.sign(text(message));

    /* A public key with any bit flipped is either refused or does not verify the signature;
       the bytes of a key must be its canonical encoding, so a flip that the decoder would
       tolerate (a set tag for the sequence tag) is refused too */
    const std::vector<char> publicDer = key.publicKey().toDer();
    std::size_t refused = 0;
    for(std::size_t bit = 0; bit != publicDer.size()*8; ++bit) {
        std::vector<char> changed = publicDer;
        changed[bit/8] ^= char(1 << bit%8);
        const Utils::Result<RsaKey> changedKey = RsaKey::fromDer(changed);
        if(changedKey) {
            ASSERT_FALSE(changedKey->verify(text(message), signature)) << bit;
        } else ++refused;
    }
    EXPECT_GT(refused, 0u);
    std::vector<char> setTag = publicDer;
    setTag[0] = 0x31;
    EXPECT_EQ(RsaKey::fromDer(setTag).error(), "the key is not in canonical DER form");

    /* A private key with any bit flipped is refused: each of its parts is checked against the
       others, even the private exponent that signing does not use */
    const std::vector<char> privateDer = key.toDer();
    for(std::size_t bit = 0; bit != privateDer.size()*8; ++bit) {
        std::vector<char> changed = privateDer;
        changed[bit/8] ^= char(1 << bit%8);
        ASSERT_FALSE(RsaKey::fromDer(changed)) << bit;
    }
}

}}}
