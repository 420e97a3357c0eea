#include "barcodes/datamatrix_reed_solomon.h"

#include <algorithm>
#include <array>

namespace barcodes::datamatrix {
namespace {

constexpr int kPrimePolynomial = 301;
constexpr int kMaxEccPerBlock = 68;

struct GaloisField {
  // Powers of 2 twice over, so a sum of two logarithms needs no reduction.
  std::array<uint8_t, 510> exp{};
  std::array<int, 256> log{};

  constexpr GaloisField() {
    int v = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = exp[i + 255] = static_cast<uint8_t>(v);
      log[v] = i;
      v <<= 1;
      if (v & 0x100) v ^= kPrimePolynomial;
    }
  }

  constexpr uint8_t Multiply(uint8_t a, uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp[log[a] + log[b]];
  }
};

constexpr GaloisField kField;

// Coefficients of (x + 2^1)(x + 2^2)...(x + 2^n), lowest power first; the
// leading coefficient 1 is left out.
std::array<uint8_t, kMaxEccPerBlock> Generator(int n) {
  std::array<uint8_t, kMaxEccPerBlock + 1> g{};
  g[0] = 1;
  for (int i = 1; i <= n; ++i) {
    const uint8_t root = kField.exp[i % 255];
    for (int k = i; k > 0; --k) g[k] = g[k - 1] ^ kField.Multiply(g[k], root);
    g[0] = kField.Multiply(g[0], root);
  }
  std::array<uint8_t, kMaxEccPerBlock> out{};
  for (int k = 0; k < n; ++k) out[k] = g[k];
  return out;
}

}  // namespace

std::vector<uint8_t> BlockErrorCorrection(std::span<const uint8_t> data, int ecc_count) {
  if (ecc_count <= 0 || ecc_count > kMaxEccPerBlock) return {};
  const std::array<uint8_t, kMaxEccPerBlock> g = Generator(ecc_count);
  // The generator's coefficients are never 0, so their logarithms stand in
  // for them; the register holds remainder[0] as its highest power.
  std::array<int, kMaxEccPerBlock> log_g{};
  for (int k = 0; k < ecc_count; ++k) log_g[k] = kField.log[g[ecc_count - 1 - k]];
  std::vector<uint8_t> remainder(static_cast<size_t>(ecc_count) + 1, 0);
  for (uint8_t d : data) {
    const uint8_t feedback = d ^ remainder[0];
    if (feedback == 0) {
      std::copy(remainder.begin() + 1, remainder.end(), remainder.begin());
      continue;
    }
    const int log_f = kField.log[feedback];
    for (int j = 0; j < ecc_count; ++j)
      remainder[j] = remainder[j + 1] ^ kField.exp[log_f + log_g[j]];
  }
  remainder.pop_back();
  return remainder;
}

std::vector<uint8_t> AddErrorCorrection(std::span<const uint8_t> data, const SymbolSize& size) {
  const size_t data_count = static_cast<size_t>(size.data_codewords);
  const size_t blocks = static_cast<size_t>(size.rs_blocks);
  if (data.size() != data_count || blocks == 0 || size.ecc_codewords % size.rs_blocks != 0)
    return {};
  const int ecc_per_block = size.ecc_codewords / size.rs_blocks;
  std::vector<uint8_t> stream(data.begin(), data.end());
  stream.resize(data_count + static_cast<size_t>(size.ecc_codewords));
  std::vector<uint8_t> block_data;
  block_data.reserve(data_count / blocks + 1);
  // The whole stream runs through the blocks in turn, so where the data
  // ends partway through a round (144 x 144), the first error-correction
  // codeword belongs to the next block in that round.
  const size_t first_ecc_block = data_count % blocks;
  for (size_t b = 0; b < blocks; ++b) {
    block_data.clear();
    for (size_t i = b; i < data_count; i += blocks) block_data.push_back(data[i]);
    const std::vector<uint8_t> ecc = BlockErrorCorrection(block_data, ecc_per_block);
    if (ecc.empty()) return {};
    const size_t slot = (b + blocks - first_ecc_block) % blocks;
    for (size_t j = 0; j < ecc.size(); ++j) stream[data_count + j * blocks + slot] = ecc[j];
  }
  return stream;
}

}  // namespace barcodes::datamatrix
