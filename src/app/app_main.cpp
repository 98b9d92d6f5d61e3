// The program's one application object.
#include "app/join_app.h"

CJoinApp theApp;
