#include "mem/Base64.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace hx::mem {
namespace {

// libb64 breaks its lines after a fixed number of groups; other line lengths
// feed it pieces that never reach that count and place the line feeds here.
constexpr int kLibGroupsPerLine = 72 / 4;
constexpr int kLibLineLength = 72;

int groupsPerLine(int lineLength) { return lineLength < 4 ? 0 : lineLength / 4; }

}  // namespace

static_assert(sizeof(base64_encodestate) <= sizeof(int) * 3 && sizeof(base64_decodestate) <= sizeof(int) * 2,
              "the opaque states must hold libb64's");

Base64::Base64()
{
  reset_encoder();
  reset_decoder();
}

void Base64::reset_encoder() { mEncoder = EncoderState{step_A, 0, 0}; }

void Base64::reset_decoder() { mDecoder = DecoderState{step_a, 0}; }

int Base64::encode_block(const char* in, int n, char* out, int lineLength)
{
  if (n <= 0) return 0;
  base64_encodestate lib{static_cast<base64_encodestep>(mEncoder.step), mEncoder.result, mEncoder.stepcount};
  if (lineLength == kLibLineLength) {
    const int written = base64_encode_block(in, n, out, &lib);
    mEncoder = EncoderState{lib.step, lib.result, lib.stepcount};
    return written;
  }
  // Any other line length: our own count of groups on the line lives in
  // stepcount between calls; libb64 sees 0 and is fed fewer groups than its
  // own line needs, so it never writes a line feed itself.
  const int perLine = groupsPerLine(lineLength);
  int onLine = mEncoder.stepcount;
  int written = 0;
  while (n > 0) {
    const int pending = lib.step == step_A ? 0 : lib.step == step_B ? 1 : 2;
    int groups = kLibGroupsPerLine - 1;
    if (perLine > 0) groups = std::min(groups, perLine - onLine);
    // Bytes that complete exactly `groups` groups, or all that are left.
    const int take = std::min(n, groups * 3 - pending);
    lib.stepcount = 0;
    written += base64_encode_block(in, take, out + written, &lib);
    onLine += (pending + take) / 3;
    in += take;
    n -= take;
    if (perLine > 0 && onLine == perLine) {
      out[written++] = '\n';
      onLine = 0;
    }
  }
  mEncoder = EncoderState{lib.step, lib.result, onLine};
  return written;
}

int Base64::encode_blockend(char* out)
{
  base64_encodestate lib{static_cast<base64_encodestep>(mEncoder.step), mEncoder.result, mEncoder.stepcount};
  const int written = base64_encode_blockend(out, &lib);
  reset_encoder();
  return written;
}

int Base64::decode_block(const char* in, int n, char* out)
{
  if (n <= 0) return 0;
  base64_decodestate lib{static_cast<base64_decodestep>(mDecoder.step), mDecoder.plainchar};
  const int written = base64_decode_block(in, n, out, &lib);
  mDecoder = DecoderState{lib.step, lib.plainchar};
  return written;
}

int Base64::encode(const char* in, int n, char* out, int lineLength)
{
  if (n <= 0) return 0;
  reset_encoder();
  const int written = encode_block(in, n, out, lineLength);
  return written + encode_blockend(out + written);
}

int Base64::decode(const char* in, int n, char* out)
{
  reset_decoder();
  return decode_block(in, n, out);
}

}  // namespace hx::mem
