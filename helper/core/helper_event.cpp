/*
 * Holds the fixed table of reportable events and turns a row index into one write to the current
 * event sink. Callers pass only the index; id and text come from the row, so no detail of a
 * particular run reaches the entry. The two report functions differ just in the type they send:
 * one passes the row's own, the other forces information. Both only read the table and ask for the
 * sink anew on each call.
 */
#include "core/helper_event.h"

namespace hoistwarden::core {
namespace {

using enum platform::EventType;

}  // namespace

// Rows are found by position, so a row inserted or moved shifts the meaning of the named indexes
// in the header. PortableRecoveryFailureScope also computes its row: the storage phase, 2, added
// to row 20 gives row 22, id 1022. Keep the count in step: a row too many does not compile, but a
// missing one leaves a zeroed entry at the end.
const std::array<HelperEvent, kHelperEventCount> HelperEventTable{{
    {1000, information, "helper scheduled"},
    {1001, information, "waiting for parent process"},
    {1002, information, "parent process exited"},
    {1003, information, "staging path validation"},
    {1004, information, "backup start"},
    {1005, information, "backup success"},
    {1006, error, "backup failure"},
    {1007, information, "move start"},
    {1008, information, "move success"},
    {1009, error, "move failure"},
    {1010, information, "rollback start"},
    {1011, information, "rollback success"},
    {1012, error, "rollback failure"},
    {1013, information, "cleanup start"},
    {1014, information, "cleanup success"},
    {1015, error, "cleanup failure"},
    {1016, information, "relaunch attempt"},
    {1017, error, "portable bootstrap failure"},
    {1018, error, "portable recovery host failure"},
    {1019, error, "portable session failure"},
    {1020, error, "portable recovery authority failure"},
    {1021, error, "portable recovery source failure"},
    {1022, error, "portable recovery storage failure"},
    {1023, error, "portable recovery artifact failure"},
    {1024, error, "portable authorization failure"},
    {1025, error, "portable preparation failure"},
    {1026, error, "portable request validation failure"},
    {1027, error, "portable caller identity failure"},
    {1028, error, "portable target authority failure"},
    {1029, error, "portable stage authorization failure"},
    {1030, error, "portable target request failure"},
    {1031, error, "portable target executable identity failure"},
    {1032, error, "portable target caller root failure"},
    {1033, error, "portable target read authority failure"},
    {1034, error, "portable parent mutation authority failure"},
    {1035, error, "portable target marker failure"},
    {1036, error, "portable directory handle failure"},
    {1037, error, "portable security descriptor failure"},
    {1038, error, "portable caller token failure"},
    {1039, error, "portable impersonation token failure"},
    {1040, error, "portable access check failure"},
    {1041, error, "portable directory access denied"},
    {1042, error, "portable stage provenance failure"},
    {1043, error, "portable stage manifest failure"},
    {1044, error, "portable stage request binding failure"},
    {1045, error, "portable stage restage failure"},
    {1046, error, "portable stage payload identity failure"},
    {1047, error, "protected authorization failure"},
    {1048, error, "protected request validation failure"},
    {1049, error, "protected target authority failure"},
    {1050, error, "protected stage authorization failure"},
    {1051, error, "protected payload preparation failure"},
    {1052, error, "protected transaction construction failure"},
    {1053, error, "protected preparation failure"},
    {1054, error, "protected journal validation failure"},
    {1055, error, "protected artifact verification failure"},
    {1056, error, "protected endpoint binding failure"},
    {1057, error, "protected recovery storage failure"},
    {1058, error, "protected recovery host failure"},
    {1059, error, "protected activation failure"},
}};

void ReportHelperEvent(std::size_t index) noexcept {
  // The index is unsigned, so this one comparison also stops a negative number that was converted
  // on the way in.
  if (index >= HelperEventTable.size()) {
    return;
  }
  const HelperEvent& event = HelperEventTable[index];
  platform::CurrentEventSink().write(kHelperEventSource, event.id, event.type, event.text);
}

void ReportHelperProgress(std::size_t index) noexcept {
  if (index >= HelperEventTable.size()) {
    return;
  }
  const HelperEvent& event = HelperEventTable[index];
  // Row 42, for example, is written here as id 1042 with its failure text but as information,
  // although the table marks it as an error.
  platform::CurrentEventSink().write(kHelperEventSource, event.id, information, event.text);
}

}  // namespace hoistwarden::core
