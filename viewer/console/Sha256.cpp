/*
 * Hashes a file in 1 MiB blocks through a CNG hash object, so memory use does not grow with the
 * file. Each handle goes into an owning wrapper once it is open, and every early return then
 * releases what was opened so far. The two outputs are written only after the digest is finished,
 * so a false return leaves them as they were.
 */
#include "Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <vector>

#include "Manifest.h"

namespace QorExport {

namespace {

struct AlgorithmCloser {
  void operator()(void* h) const { ::BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(h), 0); }
};
struct HashDestroyer {
  void operator()(void* h) const { ::BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(h)); }
};
struct HandleCloser {
  void operator()(void* h) const { ::CloseHandle(h); }
};
using Algorithm = std::unique_ptr<void, AlgorithmCloser>;
using Hash = std::unique_ptr<void, HashDestroyer>;
using File = std::unique_ptr<void, HandleCloser>;

bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

bool Sha256OfFile(const std::string& path, std::string* hex, std::uint64_t* size) {
  HANDLE raw = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  // Wrapped only after the check: unique_ptr skips null alone and would pass INVALID_HANDLE_VALUE
  // to CloseHandle.
  File file(raw);

  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!Ok(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
  Algorithm algorithm(alg);
  DWORD objectLength = 0, got = 0;
  if (!Ok(::BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                              &got, 0)))
    return false;
  // The hash object lives in this memory, so it is declared before hash: locals go in reverse
  // order.
  std::vector<UCHAR> object(objectLength);
  BCRYPT_HASH_HANDLE h = nullptr;
  if (!Ok(::BCryptCreateHash(alg, &h, object.data(), objectLength, nullptr, 0, 0))) return false;
  Hash hash(h);

  std::vector<UCHAR> buffer(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
    // A successful read of 0 bytes is the end; an empty file gets here at once, with size 0.
    if (read == 0) break;
    if (!Ok(::BCryptHashData(h, buffer.data(), read, 0))) return false;
    total += read;
  }
  UCHAR digest[32];
  if (!Ok(::BCryptFinishHash(h, digest, sizeof digest, 0))) return false;
  *hex = Hex(digest, sizeof digest);
  *size = total;
  return true;
}

}  // namespace QorExport
