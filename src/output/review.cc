#include "output/review.h"

namespace output {

void ReviewPathTarget() {}
void ReviewExtraTargets() {}

}  // namespace output
