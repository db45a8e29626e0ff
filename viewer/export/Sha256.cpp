#include "Sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <vector>

#include "ExportFolder.h"
#include "Manifest.h"

namespace ExportPlan {

namespace {

// The provider context and the hash object, released with their scope.
struct Provider {
  HCRYPTPROV h = 0;
  Provider() = default;
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() {
    if (h != 0) ::CryptReleaseContext(h, 0);
  }
};
struct Hash {
  HCRYPTHASH h = 0;
  Hash() = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() {
    if (h != 0) ::CryptDestroyHash(h);
  }
};
}  // namespace

bool Sha256OfFile(const std::string& path, std::string* hex, std::uint64_t* size) {
  // Only a plain file: through a link the hash would be of a file elsewhere.
  UniqueHandle file = OpenPlainFile(path, GENERIC_READ, FILE_SHARE_READ);
  if (!file) return false;

  // The AES provider type is the one that offers SHA-256; no key container
  // is needed for hashing.
  Provider provider;
  if (!::CryptAcquireContextA(&provider.h, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
  Hash hash;
  if (!::CryptCreateHash(provider.h, CALG_SHA_256, 0, 0, &hash.h)) return false;

  std::vector<BYTE> buffer(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
    if (read == 0) break;
    if (!::CryptHashData(hash.h, buffer.data(), read, 0)) return false;
    total += read;
  }
  BYTE digest[32];
  DWORD length = sizeof digest;
  if (!::CryptGetHashParam(hash.h, HP_HASHVAL, digest, &length, 0) || length != sizeof digest) return false;
  *hex = Hex(digest, sizeof digest);
  *size = total;
  return true;
}

}  // namespace ExportPlan
