#!/usr/bin/env bash
# Instructions per call of each NEON kernel (fast paths; cluster fit at eight and at ten to sixteen
# colours; Hap Q) and of its portable twin, and per whole 128 x 128 image with and without the
# vector bit, counted under qemu-user: one instruction per translated block (-singlestep) with
# chaining off, so that every executed guest instruction logs one trace line. Each figure is the
# difference of two runs of different lengths, so start-up cancels. A count, not a speed: speed on
# real aarch64 hardware is not measured here.
# Usage: scripts/neon-icount.sh   (builds the aarch64 configuration's dxtenc_neon_work first)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 --target dxtenc_neon_work -j 6 >/dev/null
work=build/aarch64/bench/dxtenc_neon/dxtenc_neon_work

count() { qemu-aarch64 -singlestep -d nochain,exec -D /dev/stdout "$work" "$@" | grep -c '^Trace' || true; }
# Instructions per iteration between n1 and n2 iterations.
per() {
  local what=$1 n1=$2 n2=$3 a b
  a=$(count "$what" "$n1")
  b=$(count "$what" "$n2")
  echo $(( (b - a) / (n2 - n1) ))
}

cal=$(per calibrate 1000 3000)
if [ "$cal" != 3 ]; then
  echo "the counting method is off: $cal instructions for a 3-instruction loop" >&2
  exit 1
fi
echo "counting method: 3-instruction loop counted as $cal"
echo
printf '%-44s %10s %10s %8s\n' "kernel (portable / vector)" portable vector ratio
pairs=(
  "to_p_rgb_argb8 to_p_rgb_argb8_neonr"
  "to_p_rgb_argb15_1_le to_p_rgb_argb15_1_le_neonr"
  "to_p_rgb_2_argb8 to_p_rgb_2_argb8_neonr"
  "to_alpha_argb8 to_a_argb8_neonr"
  "to_alpha_argb15_1_le to_a_argb15_1_le_neonr"
  "to_alpha_argb8_luma to_a_from_l_argb8_neonr"
  "get_min_max_5_c get_min_max_5_neonr"
  "fit_codes_full_block_c fit_codes_full_block_neonr"
  "mc_dxt1 mc_neonr"
  "oc_dxt1 oc_neonr"
  "rc_dxt1 rc_neonr"
  "princc_8 princc_8_neonr"
  "cf_dot_8 cf_dot_8_neonr"
  "pc_cfv8 pc_cf_8_neonr"
  "lkcfeq_8 lkcfeq_8_neonr"
  "lkcf8_2z lkcf8_2z_neonr"
  "lkcf8_1z lkcf8_1z_neonr"
  "lkcf8_0z lkcf8_0z_neonr"
  "lkcfeq_15 lkcfeq_15_neonr"
  "lkcf15_2z lkcf15_2z_neonr"
  "lkcf15_1z lkcf15_1z_neonr"
  "lkcf15_0z lkcf15_0z_neonr"
  "lkcf15_r lkcf15_r_neonr"
  "lkcf16_eq lkcf16_eq_neonr"
  "lkcf16_2z lkcf16_2z_neonr"
  "lkcf16_1z lkcf16_1z_neonr"
  "lkcf16_0z lkcf16_0z_neonr"
  "lkcf16_r lkcf16_r_neonr"
  "argb8_to_ycocg_4x4_c pack_to_ycocg_argb8_neonr"
  "argb15_1_le_to_ycocg_4x4_c pack_to_ycocg_argb15_1_le_neonr"
  "comp_y_c comp_y_neonr"
  "comp_y_hp_c comp_y_hp_neon"
  "comp_cocg_c comp_cocg_neonr"
  "comp_cocg_unif_c comp_cocg_unif_neon"
  "calc_base_min_co_cg_offset_scale_1_c calc_base_min_co_cg_offset_s1_neon"
  "normal_cocg_scale_2_c normal_cocg_s2_neon"
  "slow_cocg_scale_2_c slow_cocg_s2_neon"
  "reconst_and_mse_co_cg_unif_normal_scale_2_c_loop reconst_and_co_cg_unif_normal_s2_neon"
)
for pair in "${pairs[@]}"; do
  set -- $pair
  # The partition searches run thousands of instructions a call: fewer calls.
  case $1 in lkcf*) n1=8 n2=24 ;; *) n1=64 n2=192 ;; esac
  p=$(per "$1" $n1 $n2)
  v=$(per "$2" $n1 $n2)
  printf '%-44s %10d %10d %8s\n' "$2" "$p" "$v" "$(echo "scale=2; $p / $v" | bc)"
done
echo
# Cluster-fit kernels of 10 to 14 colours: per call from the driver's first record, on eight
# blocks in turn (the counts are multiples of eight).
printf '%-28s %10s %10s %8s\n' "cluster fit kernel" portable vector ratio
for k in lkcf10_r lkcf11_r lkcfeq_11 lkcfeq_12 lkcfeq_13 lkcfeq_14 lkcf11_2z lkcf12_2z lkcf13_2z \
         lkcf14_2z lkcf10_1z lkcf11_1z lkcf12_1z lkcf13_1z lkcf14_1z lkcf10_0z lkcf11_0z lkcf12_0z \
         lkcf13_0z lkcf14_0z; do
  p=$(per "cf:$k" 8 24)
  v=$(per "cf:${k}_neonr" 8 24)
  printf '%-28s %10d %10d %8s\n' "${k}_neonr" "$p" "$v" "$(echo "scale=2; $p / $v" | bc)"
done
echo
printf '%-44s %10s %10s %8s\n' "128 x 128 image, 1 slice" "0xF8" "0x400" ratio
for cq in "0:1 DXT1 Fast" "1:1 DXT5 Fast" "2:1 RGTC1 luma" "3:1 RGTC1 alpha" "0:2 DXT1 Normal" "4:1 HapQ Fast" "4:2 HapQ Normal"; do
  set -- $cq
  p=$(per "image:$1:f8" 0 1)
  v=$(per "image:$1:4f8" 0 1)
  printf '%-44s %10d %10d %8s\n' "$2 $3" "$p" "$v" "$(echo "scale=2; $p / $v" | bc)"
done
echo
echo "Instruction counts under qemu-user only; speed on real aarch64 hardware is not measured here."
