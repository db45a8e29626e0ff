// What the main window's export buttons call: the job list made of the ticked
// rows of a list, and one export command run through the progress dialog.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "ExportPlan.h"
#include "QorLib.h"

namespace ExportCommands {

// Adds the names (column 1) of the ticked rows of list to arrJobs in row
// order; returns the number of ticked rows.
int CollectJobs(const CListCtrl& list, CStringArray& arrJobs);

// Runs command over the ticked rows of list: a progress dialog over lib with
// those rows as its job list, run modally; when no row is ticked, a message
// box owned by owner says so instead.
void Run(const ExportPlan::Command& command, const CListCtrl& list, CQorLib& lib, CWnd& owner);

// Whether an export's worker is still at work (inside the library or
// writing a picture); its completion prompt does not count.
bool ExportRunning();

}  // namespace ExportCommands
