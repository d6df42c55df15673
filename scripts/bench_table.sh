# The figures' targets and the table scripts/bench prints of them, sourced
# by scripts/bench once every figure is measured: value[] and unit[] hold
# the figures, verdict() judges a condition.
v() { echo "${value[$1]:-0}"; }
# Each figure's target and the condition (awk) that meets it.
declare -A target condition
set_target() { # NAME TARGET CONDITION
  target[$1]=$2
  condition[$1]=$3
}
set_target frame_ns_300 "<= 1.25 x floor_ns_300, both with the C library's trigonometry (ratio $(v frame_libc_trig_over_floor_300))" \
  "$(v frame_libc_trig_over_floor_300) > 0 && $(v frame_libc_trig_over_floor_300) <= 1.25"
set_target present_run_us "only changed rows sent" "$(v present_run_rows) < 480 && $(v present_full_rows) == 480"
set_target present_run300_us "<= 2.5 x x_roundtrip_us (median ratio $(v present_run300_over_roundtrip))" \
  "$(v x_roundtrip_us) > 0 && $(v present_run300_over_roundtrip) <= 2.5"
set_target present_none_us "nothing sent" "${value[present_none_sent]:-1} == 0"
set_target syscalls_per_frame "<= 2.5" "$(v syscalls_per_frame) <= 2.5"
set_target cpu_run_over_peer "<= 1.5 (cpu_run_pct / peer_cpu_pct side by side, median of the rounds)" "$(v cpu_run_over_peer) > 0 && $(v cpu_run_over_peer) <= 1.5"
set_target cpu_title_over_sleep20 "<= 1.5 (cpu_title_pct / cpu_sleep20_pct side by side, median of the rounds)" \
  "$(v cpu_title_over_sleep20) > 0 && $(v cpu_title_over_sleep20) <= 1.5"
set_target input_to_photon_ms "<= 4.0 (p90 $(v input_to_photon_p90_ms): <= 10.0)" \
  "$(v input_to_photon_ms) <= 4.0 && $(v input_to_photon_p90_ms) <= 10.0"
for suffix in "" _300; do
  set_target "period_mean_ms$suffix" "<= 4.01" "$(v "period_mean_ms$suffix") <= 4.01"
  set_target "period_p99_ms$suffix" "<= 4.2" "$(v "period_p99_ms$suffix") <= 4.2"
done
set_target period_mean_ms_recording "<= period_mean_ms_moving + 0.01 ($(awk -v p="$(v period_mean_ms_moving)" 'BEGIN { printf "%.3f", p + 0.01 }'))" \
  "$(v period_mean_ms_recording) <= $(v period_mean_ms_moving) + 0.01"
set_target period_p99_ms_recording "<= 4.2" "$(v period_p99_ms_recording) <= 4.2"
set_target recording_bytes_per_min_60hz "<= 3000" "$(v recording_bytes_per_min_60hz) <= 3000"
set_target recording_bytes_per_min_moving "<= 8000" "$(v recording_bytes_per_min_moving) <= 8000"
set_target recording_bytes_per_min_test_session "<= 300 (median of the rounds; largest $(v recording_bytes_per_min_test_session_max))" \
  "$(v recording_bytes_per_min_test_session) > 0 && $(v recording_bytes_per_min_test_session) <= 300"
target[recording_bytes_per_min_glide_session]="report (three minutes of steering in glides)"
target[pack_mb_per_s]="report"
target[unpack_mb_per_s]="report"
target[link_fragment_chars_3min_60hz]="report (a link above 64 KB offers the file only)"
target[link_fragment_chars_3min_moving]="report"
target[link_fragment_chars_glide_session]="report"
set_target cpu_run300_pct "<= 2.0" "$(v cpu_run300_pct) <= 2.0"
set_target cpu_run_pct "<= 1.5" "$(v cpu_run_pct) <= 1.5"
set_target cpu_title_pct "<= 0.3" "$(v cpu_title_pct) <= 0.3"
set_target cpu_results_pct "<= 1.2" "$(v cpu_results_pct) <= 1.2"
set_target cpu_release_pct "<= 1.0" "$(v cpu_release_pct) <= 1.0"
set_target cpu_away_pct "<= 1.0" "$(v cpu_away_pct) <= 1.0"
set_target replay_cap_fps ">= 40000 (all $(v replay_cap_frames) frames at 300)" "$(v replay_cap_fps) >= 40000"
set_target frame_300_over_libc_trig_pct "<= 25 (frame_ns_300_own_trig over frame_ns_300_libc_trig)" \
  "$(v frame_ns_300_libc_trig) > 0 && $(v frame_300_over_libc_trig_pct) <= 25"
target[atan2_ns]="report (beside libc_atan2_ns)"
target[sincos_ns]="report (beside libc_sincos_ns)"
target[replay_fps]="report: $(v replay_share_300_pct)% of its frames at 300"
set_target rss_game_mb "<= 40" "$(v rss_game_mb) <= 40"
set_target rss_replay_mb "<= 10" "$(v rss_replay_mb) <= 10"
met() {
  if [ -n "${condition[$1]:-}" ]; then verdict "${condition[$1]}"; fi
}

figures=(frame_ns_1 frame_ns_81 frame_ns_300 floor_ns_300 frame_300_over_libc_trig_pct atan2_ns libc_atan2_ns sincos_ns libc_sincos_ns
         present_full_us present_run_us present_run300_us
         x_roundtrip_us present_none_us syscalls_per_frame period_mean_ms period_p99_ms period_mean_ms_300
         period_p99_ms_300 period_mean_ms_moving period_mean_ms_recording period_p99_ms_moving
         period_p99_ms_recording recording_bytes_per_min_60hz
         recording_bytes_per_min_moving recording_bytes_per_min_test_session recording_bytes_per_min_glide_session pack_mb_per_s unpack_mb_per_s
         link_fragment_chars_3min_60hz link_fragment_chars_3min_moving link_fragment_chars_glide_session cpu_sleep_pct cpu_run_pct cpu_run300_pct cpu_run_plain_pct cpu_title_pct cpu_results_pct
         cpu_release_pct cpu_away_pct cpu_sleep20_pct peer_cpu_pct peer_floor_cpu_pct_300 cpu_run_over_peer
         cpu_title_over_sleep20 input_to_photon_ms replay_cap_fps replay_fps rss_game_mb
         rss_replay_mb)
details=(recording_bytes_per_min_test_session_max frame_over_floor_300 frame_ns_300_own_trig frame_ns_300_libc_trig frame_libc_trig_ns_300
         floor_beside_libc_trig_ns_300 frame_libc_trig_over_floor_300 exact_extra_ns_300 frame_less_exact_over_floor_300 floor_atan2_ns floor_sincos_ns
         atan2_slow_per_million sincos_slow_per_million cpu_run300_over_peer_floor input_to_photon_p90_ms
         input_to_photon_max_ms input_to_photon_missed present_run300_over_roundtrip present_full_rows present_run_rows
         present_run_rectangles present_run300_rows present_run300_rectangles present_none_sent run_presents_per_s
         run_rows_per_present run_frames_without_reading run_presents_per_s_300 run_rows_per_present_300
         x_cpu_run_pct x_cpu_run300_pct x_cpu_run_plain_pct renderer_plain replay_cap_frames replay_cap_share_300_pct
         replay_frames replay_share_300_pct packed_bytes_per_min_moving packed_bytes_per_min_60hz
         cpu_run_over_peer_one_after_other cpu_title_over_sleep20_one_after_other)

echo
printf '%-28s %12s %-8s %-46s %s\n' figure value unit target met
for name in "${figures[@]}"; do
  printf '%-28s %12s %-8s %-46s %s\n' "$name" "${value[$name]:-?}" "${unit[$name]:-}" "${target[$name]:-}" \
    "$(met "$name")"
done
echo
printf '%-30s %12s %s\n' "beside them" value unit
for name in "${details[@]}"; do
  printf '%-30s %12s %s\n' "$name" "${value[$name]:-?}" "${unit[$name]:-}"
done
