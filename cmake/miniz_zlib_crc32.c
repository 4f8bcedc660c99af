/* miniz's CRC-32 for a build with USE_EXTERNAL_MZCRC: zlib's, which folds several bytes per step.
 * Both follow the same convention (the running value is passed in and returned un-inverted, and a
 * null pointer yields the initial value 0), so the result is the same checksum. */
#include <miniz.h>
#include <zlib.h>

mz_ulong mz_crc32(mz_ulong crc, const mz_uint8* ptr, size_t buf_len) {
  return crc32_z(crc, ptr, buf_len);
}
