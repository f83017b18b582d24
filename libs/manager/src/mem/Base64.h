#pragma once
// hx::mem::Base64: Base64 of flat memory with the standard alphabet and "="
// padding, on libb64's block coder. The encoder takes its line length as a
// parameter (a line feed after every lineLength / 4 groups, none for -1 or any
// length below 4) and every finished encoding ends with one line feed. The
// decoder skips every character outside the alphabet and never fails.
//
// One object keeps one encoder and one decoder state, so long inputs can be
// coded in pieces (the block functions). Not thread-safe; use one per thread.
#include <cstdint>

namespace hx::mem {

class Base64 {
public:
  Base64();

  // Resets the encoder, encodes n bytes and finishes; returns the number of
  // characters written. Writes nothing and returns 0 for n <= 0.
  int encode(const char* in, int n, char* out, int lineLength);
  // Resets the decoder and decodes n characters; returns the bytes written.
  int decode(const char* in, int n, char* out);

  // Room for the encoding of n bytes: c = (n + 5) / 3 * 4, plus
  // (c + lineLength - 1) / lineLength * 2 for line lengths other than -1.
  static constexpr int estimate_encoded_size(int n, int lineLength)
  {
    const int c = (n < 0 ? 5 : n + 5) / 3 * 4;
    return lineLength <= 0 ? c : c + (c + lineLength - 1) / lineLength * 2;
  }

  // Block-wise coding that keeps its place across calls. encode_block writes
  // at most estimate_encoded_size(n, lineLength) characters; encode_blockend
  // at most 5 (the padded group and the closing line feed) and resets the
  // encoder. decode_block writes at most n * 3 / 4 + 2 bytes.
  void reset_encoder();
  int encode_block(const char* in, int n, char* out, int lineLength);
  int encode_blockend(char* out);
  void reset_decoder();
  int decode_block(const char* in, int n, char* out);

private:
  // libb64's states, kept opaque here so that its C headers stay out of
  // every includer: the decoder's step and partial byte, the encoder's step,
  // partial character and groups written on the current line.
  struct DecoderState {
    int step;
    char plainchar;
  };
  struct EncoderState {
    int step;
    char result;
    int stepcount;
  };
  DecoderState mDecoder;
  EncoderState mEncoder;
};

}  // namespace hx::mem
