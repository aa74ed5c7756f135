// Leaf atoms describing the movie, its tracks and their media: movie and track headers, edit
// list, apertures, media headers, handlers, media-information headers and data references.
#pragma once
#include <cstdint>

#include "utils/VIDEO/mov_writer.h"
#include "utils/v_rational.h"

class FTYP_Writer : public Atom_Writer {
 public:
  FTYP_Writer();
};

// Throws "mvhd duration overflow" or "mvhd track count overflow".
class MVHD_Writer : public Atom_Writer {
 public:
  MVHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
              uint32_t track_count);
};

// Durations are in the movie time scale for every track; throws "tkhd duration overflow".
class TKHD_Writer : public Atom_Writer {
 public:
  TKHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
              uint32_t track_id, uint16_t width, uint16_t height, bool is_sound);
};

class TKHD_TC_Writer : public TKHD_Writer {
 public:
  TKHD_TC_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
                 uint32_t track_id);
};

class TKHD_Audio_Writer : public TKHD_Writer {
 public:
  TKHD_Audio_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
                    uint32_t track_id);
};

// One edit playing the whole media; throws "edts duration overflow".
class EDTS_Writer : public Atom_Writer {
 public:
  EDTS_Writer(uint32_t frame_count, const VRational* rate);
};

class LOAD_Writer : public Atom_Writer {
 public:
  LOAD_Writer();
};

class CLEF_Writer : public Atom_Writer {
 public:
  CLEF_Writer(uint16_t width, uint16_t height);
};

class PROF_Writer : public Atom_Writer {
 public:
  PROF_Writer(uint16_t width, uint16_t height);
};

class ENOF_Writer : public Atom_Writer {
 public:
  ENOF_Writer(uint16_t width, uint16_t height);
};

// Video and timecode media; throws "MDHD duration overflow".
class MDHD_Writer : public Atom_Writer {
 public:
  MDHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate);
};

// Sound media: time scale the sample rate, duration the sample count.
class MDHD_Audio_Writer : public Atom_Writer {
 public:
  MDHD_Audio_Writer(uint32_t creation_time, uint32_t sample_count, uint32_t sample_rate);
};

class HDLR_Video_Writer : public Atom_Writer {
 public:
  HDLR_Video_Writer();
};

class HDLR_TC_Writer : public Atom_Writer {
 public:
  HDLR_TC_Writer();
};

class HDLR_Audio_Writer : public Atom_Writer {
 public:
  HDLR_Audio_Writer();
};

// Data handler of every media-information atom.
class HDLR_Media_Writer : public Atom_Writer {
 public:
  HDLR_Media_Writer();
};

class VMHD_Writer : public Atom_Writer {
 public:
  VMHD_Writer();
};

class SMHD_Writer : public Atom_Writer {
 public:
  SMHD_Writer();
};

// Base media-information header of the timecode track (gmin and tmcd/tcmi inline).
class GMHD_Writer : public Atom_Writer {
 public:
  GMHD_Writer();
};

// One data reference: the media is in this file.
class DINF_Writer : public Atom_Writer {
 public:
  DINF_Writer();
};

// Throws "Tref TC Entry invalid track index" for a negative ID.
class TREF_TC_Entry_Writer : public Atom_Writer {
 public:
  explicit TREF_TC_Entry_Writer(int32_t timecode_track_id);
};

// The timecode track's one sample: the frame number at which the timecode starts.
class MDAT_TC_Writer : public Atom_Writer {
 public:
  explicit MDAT_TC_Writer(uint32_t timecode_sample);
};

// frame_count × rate->den, refused with `error` when it does not fit 32 bits.
uint32_t movie_duration_or_throw(uint32_t frame_count, const VRational* rate, const char* error);
