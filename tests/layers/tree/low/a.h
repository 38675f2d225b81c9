#pragma once
#include <vector>
#include "low/own.h"
#include "high/b.h"
