/*
 * Defines the engine's process-wide state with constant initial values, so handlers can read it
 * before any constructor runs.
 */
#include "core/process_state.h"

namespace stirpex::core {

namespace process {

// Static storage starts zeroed, so every slot begins free.
char tempSlots[GED_TEMP_SLOTS][GED_TEMP_PATH_MAX];
char tempFolder[GED_TEMP_PATH_MAX];
volatile sig_atomic_t tempFolderFiles = 0;
bool signalsInstalled = false;
void (*terminalRestore)() = nullptr;
volatile sig_atomic_t stopPending = 0;
volatile sig_atomic_t jobsRunning = 0;
volatile sig_atomic_t interruptStops = 0;
void* memoryReserve = nullptr;
thread_local int allocMayFail = 0;

}  // namespace stirpex::core::process

}  // namespace stirpex::core
