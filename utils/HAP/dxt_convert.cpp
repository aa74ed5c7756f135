// Conversion between block formats by taking or adding the 8-byte halves of each block.
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "utils/HAP/dxt_rewrite.h"

namespace {

// An alpha half with a0 = 255, a1 = 0 and every index 0: opaque in every pixel.
const uint8_t kOpaqueAlphaHalf[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void convert_dxt_frame(const DXT_Frame* source, DXT_Frame* destination) {
  if (source->width != destination->width)
    throw std::runtime_error("conversion dxt : largeur non identique entre source et cible");
  if (source->height != destination->height)
    throw std::runtime_error("conversion dxt : hauteur non identique entre source et cible");
  const DXT_Codec from = source->codec, to = destination->codec;
  const bool supported = (from == DXT5 && (to == DXT1 || to == RGTC1)) || (from == DXT1 && to == DXT5);
  if (!supported) {
    std::cout << "ERR : Codec DXT source et cible non coherent" << std::endl;
    throw std::runtime_error("conversion dxt invalide (src / cible codec non supporte");
  }
  const uint64_t blocks = get_dxt_block_count(source->width, source->height);
  const uint64_t in_bytes = get_length_one_bloc_dxt(from), out_bytes = get_length_one_bloc_dxt(to);
  if (source->length / in_bytes < blocks)
    throw std::runtime_error("conversion dxt : l'image source est plus courte que ses blocs");
  if (destination->length / out_bytes < blocks) throw std::runtime_error("conversion dxt : l'image cible est trop petite");

  const uint8_t* in = source->data;
  uint8_t* out = destination->data;
  for (uint64_t i = 0; i < blocks; ++i, in += in_bytes, out += out_bytes) {
    if (from == DXT1) {
      std::memcpy(out, kOpaqueAlphaHalf, 8);
      std::memcpy(out + 8, in, 8);
    } else {
      std::memcpy(out, to == DXT1 ? in + 8 : in, 8);  // colour half for DXT1, alpha half for RGTC1
    }
  }
}
