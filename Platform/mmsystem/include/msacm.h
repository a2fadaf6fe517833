// The audio compression manager subset: the codec count and conversion streams. Declared by this
// project from the documented interface; the one codec here converts PCM to PCM of the same rate
// (8 or 16 bits, mono or stereo either way).
#pragma once

#include <mmsystem.h>

// The codes count up from 512, so ACMERR_CANCELED is 515 and stays apart from both the MMSYSERR
// and the MIXERR ranges.
#define ACMERR_BASE 512u
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

struct HACMOBJ__ { int unused; };
using HACMOBJ = HACMOBJ__*;
struct HACMDRIVER__ { int unused; };
using HACMDRIVER = HACMDRIVER__*;
struct HACMSTREAM__ { int unused; };
using HACMSTREAM = HACMSTREAM__*;
using LPHACMSTREAM = HACMSTREAM*;

#define ACM_METRIC_COUNT_DRIVERS 1u
#define ACM_METRIC_COUNT_CODECS 2u
#define ACM_METRIC_COUNT_CONVERTERS 3u
#define ACM_METRIC_COUNT_FILTERS 4u
#define ACM_METRIC_MAX_SIZE_FORMAT 50u
// The untyped pointer gives the compiler nothing to check: the caller must supply storage of the
// type the metric writes, a DWORD for the counts.
MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value);

// Left incomplete on purpose of use: code can pass a pointer, such as null for no filter, but
// cannot create or read a filter.
struct WAVEFILTER;
using LPWAVEFILTER = WAVEFILTER*;

#define ACM_STREAMOPENF_QUERY 0x00000001u
#define ACM_STREAMOPENF_ASYNC 0x00000002u
#define ACM_STREAMOPENF_NONREALTIME 0x00000004u
#define ACM_STREAMSIZEF_SOURCE 0x00000000u
#define ACM_STREAMSIZEF_DESTINATION 0x00000001u
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004u
#define ACM_STREAMCONVERTF_START 0x00000010u
#define ACM_STREAMCONVERTF_END 0x00000020u
// Each status is a bit of its own, so a header can be prepared and done at once; test with &, not
// with ==.
#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000u
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000u
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000u

// The Length fields are what the caller offers, the LengthUsed fields what a conversion consumed
// and produced. Prepare the header before converting, keep its buffers in place meanwhile, and
// unprepare it before freeing them.
struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    LPBYTE pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    LPBYTE pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
};
using LPACMSTREAMHEADER = ACMSTREAMHEADER*;

MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER driver, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                       LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
// The flag names the side that input measures. From 8-bit mono to 16-bit stereo at one rate, each
// source byte becomes four destination bytes, so the two directions give very different sizes.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, LPDWORD output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
