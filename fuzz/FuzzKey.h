#ifndef QuillmarshEngine_fuzz_FuzzKey_h
#define QuillmarshEngine_fuzz_FuzzKey_h

/* The key pair of the signature fuzzers; the signed file in their seed corpus is signed with it,
   so that mutations of it reach the signature check */

#include <string_view>

#include "QuillmarshEngine/Tools/RsaKey.h"

namespace QuillmarshEngine { namespace Fuzz {

constexpr std::string_view KeyPem = R"(-----BEGIN RSA PRIVATE KEY-----
MIICWwIBAAKBgQDE7Xs1MJDpFHadrawCv5/34lHWZ1aehNaUq1UeUmBxKQsDXR/3
iC4xNshUzI3+KhmqHLW9eH6t5x+D+kebsHg9cH83QPlpU3hq93pEwFB5PXhfglpt
nO8gUcaxi4Az/vEtX9Go07/Y+FiWpuUVS0LmJvrYO7yJ93YnYVrw8/IfDQIDAQAB
AoGANdHNhWjjgb/k9wz64LlsR7vjr9wIMUSOvIzis2nCD8suxlmSHf1q2mplb7+D
4v2wi+xSwxiGTpLG6zPglC0zfuODGDEc3fAGY/STcLraK4bmZN1PtaiHgGtZOiOQ
92CWXLeJfWcJoYKwwO83I9Qjzs1/ll9T3+BpSaNzwXiKNaUCQQD80kjibypovGlI
/R+Uw0wqDWoPmiJ/Y+fETyJqNj7V+dqzjm88wjyyDdtLrq86whEqIyXPKuzEzw6L
KSuhlWUXAkEAx2dM5kdeXOMVaAFDqr7PU+iRbkiXQ7fFyGbUVtQdEnkKd3YxvEfE
uAfup2gm0H2Wm+5hsvUwkVrmoSXaA3v7ewJAOcjKVc64r7WYjtEj3bmBd/8W5bgB
+IHaIDlCEWqSlA+GWBHPBOEURFH8dGDZtiFTEQF1i9MwyI7WsSHY0ha2QwJANxh3
yvjVPd0QwRf4Vmk6Z/jOliZAhVl1sJWY/hTFo6EGH1PtEhTSafbnHiJM9zZ8MsF/
BS9yJ/dx2fzXbDcJmQJAWo36n0Xsle75PevEV3PvGU5TNgcKasyWcsZvFpKUhjNT
JQ4KqHtUcWu2vOGWFq0J7qEh2LcCWnBPchmiGmNaNg==
-----END RSA PRIVATE KEY-----
)";

inline const Tools::RsaKey& key() {
    static const Tools::RsaKey instance = *Tools::RsaKey::fromPem(KeyPem);
    return instance;
}

}}

#endif
