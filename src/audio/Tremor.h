#pragma once
// The Tremor decoder under the renamed symbols our copy of its archive exports.
#include <cstdio>

#define ov_clear kf_tremor_ov_clear
#define ov_open kf_tremor_ov_open
#define ov_open_callbacks kf_tremor_ov_open_callbacks
#define ov_info kf_tremor_ov_info
#define ov_read kf_tremor_ov_read
#define ov_pcm_total kf_tremor_ov_pcm_total
#define ov_pcm_tell kf_tremor_ov_pcm_tell
#define ov_pcm_seek kf_tremor_ov_pcm_seek
#define ov_raw_seek kf_tremor_ov_raw_seek
#define ov_raw_total kf_tremor_ov_raw_total
#define ov_time_total kf_tremor_ov_time_total
#define ov_time_seek kf_tremor_ov_time_seek
#include <tremor/ivorbisfile.h>
