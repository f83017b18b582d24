#pragma once
// The read-model states a local user's inquiry state is made of, each with
// the state it gives: one table for the cases over the membership double
// and over the real local computer's inquiry.
#include "domainmodel/user/LocalInquiryState.h"
#include "support/InquiryDoubles.h"

#include <vector>

namespace application::testing {

struct LocalInquiryStateRow {
  const char* what;
  bool fresh, assigned, finished, erased;
  dm::User::LocalComputerInquiryState state;

  void shape(FakeRdModel& model) const
  {
    model.fresh = fresh;
    model.assigned = assigned;
    model.finished = finished;
    model.erased = erased;
  }
};

inline const std::vector<LocalInquiryStateRow>& localInquiryStateRows()
{
  namespace li = dm::local_inquiry;
  static const std::vector<LocalInquiryStateRow> rows{
      {"new", true, false, false, false, li::cNew},
      {"new wins over assigned", true, true, false, false, li::cNew},
      {"assigned", false, true, false, false, li::cAssigned},
      {"assigned wins over finished", false, true, true, false, li::cAssigned},
      {"finished", false, false, true, false, li::cFinished},
      {"erased", false, false, false, true, li::cErased},
  };
  return rows;
}

}  // namespace application::testing
