#include "data/schema.h"
namespace tarvo::data {
void applySchemaVersion(Sql&, const SchemaHooks&) {}
}
