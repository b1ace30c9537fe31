// Placeholder until the viewer basics land in this file.
#include "core/tables.h"
namespace qbhost {
void RegisterAcroViewTable() {}
} // namespace qbhost
