// The processors the system lets this process run on.
#pragma once

// The processors in this process's affinity mask, or one per hardware thread where the system
// has no such mask; at least 1.
int AllowedProcessors();
