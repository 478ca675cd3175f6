// Where a test has to know whether it runs under Wine: to mark a case that
// Wine answers differently from Windows, never to hide it.
#pragma once

namespace tvtest {

bool RunningOnWine();

}  // namespace tvtest
