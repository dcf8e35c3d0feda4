#pragma once
// The progress of a shader or texture loader. 0 and 2 are never produced; a
// loader in Loading or Creating is busy.

#include <cstdint>

enum class LoaderState : int32_t {
    Created = 1,  // made, not yet started
    Loading = 3,  // checking and reading files
    Creating = 4, // files read; GPU object being made
    Ready = 5,
    Failed = 6,
};

inline bool isBusy(LoaderState state) {
    return state != LoaderState::Created && state != LoaderState::Ready && state != LoaderState::Failed;
}
