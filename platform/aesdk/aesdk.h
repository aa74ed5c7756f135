// Everything an output module of the compositing host needs of the host's SDK, in one include:
// records, the callback table, the suites and the suite-access classes.
#pragma once
#include "platform/aesdk/ae_types.h"
#include "platform/aesdk/aegp_suites.h"
#include "platform/aesdk/aeio.h"
#include "platform/aesdk/aeio_function_block.h"
#include "platform/aesdk/pf_world.h"
#include "platform/aesdk/sp_basic.h"
#include "platform/aesdk/suite_handler.h"
