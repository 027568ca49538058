#include "app/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initKestoResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace kesto {

void initResources()
{
    initKestoResources();
}

} // namespace kesto
