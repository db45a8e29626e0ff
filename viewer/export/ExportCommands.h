// What the main window's export buttons call: the job list made of the ticked
// rows of a list, and one export command run through the progress dialog.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <string>
#include <vector>

#include "ExportPlan.h"
#include "Manifest.h"
#include "QorLib.h"

namespace ExportCommands {

// Adds the names (column 1) of the ticked rows of list to arrJobs in row
// order, and their facts from rowFacts (by row; a row beyond it counts as of
// `category`, size 0) to arrFacts; returns the number of ticked rows.
int CollectJobs(const CListCtrl& list, const std::vector<ExportPlan::RecordingFacts>& rowFacts, int category,
                CStringArray& arrJobs, std::vector<ExportPlan::RecordingFacts>& arrFacts);

// Runs command over the ticked rows of list, whose rows the card listed
// with rowFacts: a progress dialog over lib with those rows as its job
// list, run modally; when no row is ticked, a message box owned by owner
// says so instead.
void Run(const ExportPlan::Command& command, const CListCtrl& list,
         const std::vector<ExportPlan::RecordingFacts>& rowFacts, CQorLib& lib, CWnd& owner);

// Whether an export's worker is still at work (inside the library or
// writing a picture); its completion prompt does not count.
bool ExportRunning();

// Whether an export's worker has been inside one library make call for
// longer than the bound, on a clock that stops while the computer sleeps:
// the call is taken as blocked, and `step` gets which recording the library
// was making, and as what. Tests set a shorter bound.
bool ExportCallBlocked(std::string* step);
void SetExportCallBound(unsigned ms);

}  // namespace ExportCommands
