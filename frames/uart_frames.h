// The device frame protocol: the frame itself, the requests, the answers
// with their readers and readouts, and the memory-image upload.
#pragma once

#include "answers.h"
#include "frame.h"
#include "image_upload.h"
#include "requests.h"
