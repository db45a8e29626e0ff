// One recording of an export handed to the recorder library: the safe-name
// check, the make call of the job's kind and, for a picture, the file that
// the program writes itself. Shared by the progress dialog's worker and the
// console exporter; no window calls.
#pragma once

#include <cstdio>
#include <string_view>

#include "ExportPlan.h"
#include "QorLib.h"

namespace ExportPlan {

// Hands the recording `name` to the library as `kind` (mode is the
// conversion mode, only written to `trace`). With a trace stream, the
// viewer's diagnostic lines go there. A picture's bytes are written to the
// picture's path in `folder` with kPartSuffix, made new, and flushed to
// disk: the caller gives that file its final name once the export is judged
// whole. False, with the reason, when the recording was not handed over or
// its picture was not written. A null lib makes no call.
bool ExportRecording(const CQorLib* lib, std::string_view folder, std::string_view name, JobKind kind, int mode,
                     std::FILE* trace, NotExported* why);

}  // namespace ExportPlan
