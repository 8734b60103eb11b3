#include "benchcontext.h"

void benchRecords(BenchContext& ctx)
{
    Q_UNUSED(ctx)
}
