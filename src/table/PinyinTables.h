#pragma once

// The compiled pinyin tables live with the conversion in src/pinyin/.
#include "pinyin/PinyinTables.h"
