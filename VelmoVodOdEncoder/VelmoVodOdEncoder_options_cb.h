// The option callbacks of the output module: create and merge an output's options record,
// flatten it for the project, free it, run the options window, summarise it, fit the depth.
#pragma once

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "platform/aesdk/aesdk.h"

A_Err My_InitOutputSpec(AEIO_InData* in_data, AEIO_OutSpecH outH, A_Boolean* user_interacted);
A_Err My_GetFlatOutputOptions(AEIO_InData* in_data, AEIO_OutSpecH outH,
                              AEIO_Handle* flat_optionsPH);
A_Err My_DisposeOutputOptions(AEIO_InData* in_data, void* optionsPV);
A_Err My_UserOptionsDialog(AEIO_InData* in_data, AEIO_OutSpecH outH,
                           const PF_EffectWorld* sample0, A_Boolean* user_interacted);
A_Err My_GetOutputInfo(AEIO_InData* in_data, AEIO_OutSpecH outH, AEIO_Verbiage* verbiage);
A_Err My_OutputInfoChanged(AEIO_InData* in_data, AEIO_OutSpecH outH);
A_Err My_GetDepths(AEIO_InData* in_data, AEIO_OutSpecH outH, AEIO_SupportedDepthFlags* which);

// The depth flags an output may use with the codec.
AEIO_SupportedDepthFlags supported_depths_for_codec(DialogCodec codec);
