// The numbered lines: each routine is known by the line at which it starts, reaching one makes
// it the current line, and the error report names the current line. One constant per line,
// named for what the program does there; code and tests use these names.
#pragma once

namespace tarnwell::lines {

// The shell.
inline constexpr int kParamErrorReport = 1000;  // bad command-line parameters
inline constexpr int kFirstTitle = 1020;
inline constexpr int kSecondTitle = 1050;    // pause, then the second title screen
inline constexpr int kTitlesCleared = 1210;  // pause, then the screen cleared
inline constexpr int kHandlerArmed = 1415;   // handler armed, first keyword dialog
inline constexpr int kErrorReport = 1570;
inline constexpr int kContinueOrEnd = 1600;  // the error report's question
inline constexpr int kMainMenu = 1780;
inline constexpr int kBackToMenu = 1800;
inline constexpr int kEndScreen = 1890;

// The console's input routines.
inline constexpr int kUpperCaseEdline = 1470;
inline constexpr int kPressAnyKey = 1510;
inline constexpr int kSingleKey = 1520;
inline constexpr int kLineEditor = 1630;
inline constexpr int kEditorUnderscore = 1640;
inline constexpr int kEditorReadKey = 1650;
inline constexpr int kEditorAppend = 1690;
inline constexpr int kEditorBackspace = 1700;
inline constexpr int kEditorEnd = 1730;

// The engine, the key schedule and the keyword dialog.
inline constexpr int kEngine = 1970;  // entry and the restart flag's test
inline constexpr int kEngineByteLoop = 1990;
inline constexpr int kEnginePointerAdvance = 2100;  // once per byte
inline constexpr int kEngineRestart = 2140;
inline constexpr int kKeywordDialog = 2200;  // screen, display choice, old keyword
inline constexpr int kKeywordEntry = 2250;
inline constexpr int kKeywordLengthCheck = 2256;  // where a batch run enters the schedule
inline constexpr int kKeywordCodes = 2260;        // codes, seed, loop pointers
inline constexpr int kTableHeading = 2320;        // of the D display's listing
inline constexpr int kTableFill = 2325;
inline constexpr int kTableNextEntry = 2330;
inline constexpr int kScheduleEnd = 2410;

// The timer.
inline constexpr int kStartInterval = 2430;
inline constexpr int kEndInterval = 2440;
inline constexpr int kAddInterval = 2500;
inline constexpr int kStatistics = 2510;
inline constexpr int kZeroCounters = 2600;
inline constexpr int kTimerScreen = 2610;

// The test strings.
inline constexpr int kTestStrings = 2670;      // option screen, choice of source
inline constexpr int kTestStringsBack = 2770;  // back to the menu
inline constexpr int kFillCharacterPrompt = 2780;
inline constexpr int kRecordCountPrompt = 2800;
inline constexpr int kRecordLoop = 2820;
inline constexpr int kKeyboardRecord = 2830;
inline constexpr int kRecordPrompt = 1740;
inline constexpr int kBlankPromptRows = 2850;
inline constexpr int kFilledRecord = 2870;  // 100 characters of one code
inline constexpr int kCodeRangeRecord = 2880;
inline constexpr int kClearTextDisplay = 2930;
inline constexpr int kCipherPasses = 2960;
inline constexpr int kDecipherDisplay = 3050;

// The file job.
inline constexpr int kFileJob = 3090;  // its screen
inline constexpr int kFileJobInputName = 3870;
inline constexpr int kFileJobOpenInput = 3874;   // where a batch run enters the file job
inline constexpr int kFileJobOutputName = 3940;  // block count, output name
inline constexpr int kFileJobOpenOutput = 3970;
inline constexpr int kFileJobWholeBlocks = 3980;
inline constexpr int kFileJobLastBlock = 4092;  // the remainder of 1 to 511 bytes
inline constexpr int kFileJobClosed = 4100;     // files closed; the end of a batch run
inline constexpr int kFileJobReturnPrompt = 4120;

}  // namespace tarnwell::lines
