// Records of the host's output-module interface: the input record of every callback, the
// output and input handles, labels, the descriptive texts and the module-information record.
// Stands in for the SDK's IO headers; layouts not fixed by the host's contract are plain.
#pragma once
#include <cstddef>

#include "platform/aesdk/ae_types.h"
#include "platform/aesdk/sp_basic.h"

extern "C" {

// An output (or input) of the host, known to the module only as a handle it compares.
typedef struct AEIO_OutSpec AEIO_OutSpec;
typedef AEIO_OutSpec** AEIO_OutSpecH;
typedef struct AEIO_InSpec AEIO_InSpec;
typedef AEIO_InSpec** AEIO_InSpecH;

// Option handles of an output are host memory handles.
typedef AEGP_MemHandle AEIO_Handle;

typedef A_Err (*AEIO_MessageFunc)(A_Err err_number, const A_char* msgA);

// First argument of every callback. The message function comes first and the basic suite
// second; the module relies on that order.
typedef struct AEIO_InData {
  AEIO_MessageFunc msg_func;
  const SPBasicSuite* pica_basicP;
  AEGP_PluginID aegp_plug_id;
  void* aegp_refconPV;
} AEIO_InData;
typedef AEIO_InData AEIO_BasicData;

// Alpha interpretation of an output: 10 bytes, packed, the alpha type in the last byte.
typedef A_u_char AEIO_AlphaType;
enum {
  AEIO_Alpha_STRAIGHT = 0,
  AEIO_Alpha_PREMUL = 1,
  AEIO_Alpha_IGNORE = 2,
  AEIO_Alpha_NONE = 3
};
#pragma pack(push, 2)
typedef struct AEIO_AlphaLabel {
  A_short version;
  A_u_long flags;
  A_u_char red, green, blue;  // matte colour of premultiplied alpha
  AEIO_AlphaType alpha;
} AEIO_AlphaLabel;
#pragma pack(pop)

// Texts the host shows for an output: its name, type and one-line summary (sub-type).
enum { AEIO_MAX_MESSAGE_LEN = 256 };
typedef struct AEIO_Verbiage {
  A_char name[AEIO_MAX_MESSAGE_LEN];
  A_char type[AEIO_MAX_MESSAGE_LEN];
  A_char sub_type[AEIO_MAX_MESSAGE_LEN];
} AEIO_Verbiage;

// Supported-depth bits answered by the depths callback.
typedef A_long AEIO_SupportedDepthFlags;
enum {
  AEIO_SupportedDepthFlags_DEPTH_24 = 0x40,
  AEIO_SupportedDepthFlags_DEPTH_32 = 0x80,
  AEIO_SupportedDepthFlags_DEPTH_48 = 0x800,
  AEIO_SupportedDepthFlags_DEPTH_64 = 0x1000
};

// Sound settings of an output.
typedef A_short AEIO_SndEncoding;
typedef A_short AEIO_SndSampleSize;  // bytes per sample
typedef A_short AEIO_SndChannels;    // 0 means no sound

typedef A_long AEIO_ModuleSignature;

// Interrupt functions the host passes with a frame; output modules may ignore them.
typedef struct AEIO_InterruptFuncs {
  void* refcon;
  A_Err (*abort0)(void* refcon);
  A_Err (*progress0)(void* refcon, A_long count, A_long total);
} AEIO_InterruptFuncs;

// Module-information record.
typedef A_long AEIO_ModuleFlags;
enum {
  AEIO_MFlag_INPUT = 1 << 0,
  AEIO_MFlag_OUTPUT = 1 << 1,
  AEIO_MFlag_FILE = 1 << 2,
  AEIO_MFlag_VIDEO = 1 << 4,
  AEIO_MFlag_AUDIO = 1 << 5
};
typedef A_long AEIO_ModuleFlags2;

enum {
  AEIO_MAX_MODULE_NAME_LEN = 31,
  AEIO_MAX_FILETYPES = 16,
  AEIO_MAX_AUX_EXTENSIONS = 16
};

typedef struct AEIO_FileKind {
  A_long type;
  A_long creator;  // -1: any creator
} AEIO_FileKind;

// An extension: a leading pad character (the module puts the dot there) and three letters.
typedef struct AEIO_FileExt {
  A_char pad;
  A_char extension[3];
} AEIO_FileExt;

// Layout chosen here: the fields in the order the module fills them, then the lists an input
// module would fill (left zero by an output module).
typedef struct AEIO_ModuleInfo {
  AEIO_ModuleSignature sig;  // four characters, the first in the most significant byte
  A_char name[AEIO_MAX_MODULE_NAME_LEN + 1];
  AEIO_ModuleFlags flags;
  AEIO_ModuleFlags2 flags2;
  A_long max_width;
  A_long max_height;
  A_long num_filetypes;
  A_long num_extensions;
  A_long num_clips;
  AEIO_FileKind create_kind;
  AEIO_FileExt create_ext;
  A_long num_aux_extensions;
  AEIO_FileKind read_kinds[AEIO_MAX_FILETYPES];
  AEIO_FileExt aux_ext[AEIO_MAX_AUX_EXTENSIONS];
} AEIO_ModuleInfo;

}  // extern "C"

static_assert(sizeof(AEIO_AlphaLabel) == 10, "alpha label is 10 bytes");
static_assert(offsetof(AEIO_AlphaLabel, alpha) == 9, "alpha type is the last byte");
static_assert(offsetof(AEIO_InData, msg_func) == 0, "message function first");
static_assert(offsetof(AEIO_InData, pica_basicP) == sizeof(void*), "basic suite second");
