#pragma once
// The texts of the start-up table (registers 0 and 4095, 21 samples, period 2000, start
// address 64000) exactly as the program shows and saves them, for the tests of every part
// that forms or passes them on.

#include <QByteArray>

namespace startup {

// The data listing, strictly symmetric: 21 rows, each ending in CR LF.
inline const QByteArray listing = "FA00  000  0.0000  0000  0\r\n"
                                  "FA02  001  0.1564  0640  280\r\n"
                                  "FA04  002  0.3089  1265  4F1\r\n"
                                  "FA06  003  0.4538  1858  742\r\n"
                                  "FA08  004  0.5875  2406  966\r\n"
                                  "FA0A  005  0.7068  2894  B4E\r\n"
                                  "FA0C  006  0.8087  3312  CF0\r\n"
                                  "FA0E  007  0.8908  3648  E40\r\n"
                                  "FA10  008  0.9509  3894  F36\r\n"
                                  "FA12  009  0.9876  4044  FCC\r\n"
                                  "FA14  010  1.0000  4095  FFF\r\n"
                                  "FA16  009  0.9876  4044  FCC\r\n"
                                  "FA18  008  0.9509  3894  F36\r\n"
                                  "FA1A  007  0.8908  3648  E40\r\n"
                                  "FA1C  006  0.8087  3312  CF0\r\n"
                                  "FA1E  005  0.7068  2894  B4E\r\n"
                                  "FA20  004  0.5875  2406  966\r\n"
                                  "FA22  003  0.4538  1858  742\r\n"
                                  "FA24  002  0.3089  1265  4F1\r\n"
                                  "FA26  001  0.1564  0640  280\r\n"
                                  "FA28  000  0.0000  0000  0\r\n";

// The same with strict symmetry off: rows 11 to 20 come from the table's second half.
inline const QByteArray plainListing = "FA00  000  0.0000  0000  0\r\n"
                                       "FA02  001  0.1564  0640  280\r\n"
                                       "FA04  002  0.3089  1265  4F1\r\n"
                                       "FA06  003  0.4538  1858  742\r\n"
                                       "FA08  004  0.5875  2406  966\r\n"
                                       "FA0A  005  0.7068  2894  B4E\r\n"
                                       "FA0C  006  0.8087  3312  CF0\r\n"
                                       "FA0E  007  0.8908  3648  E40\r\n"
                                       "FA10  008  0.9509  3894  F36\r\n"
                                       "FA12  009  0.9876  4044  FCC\r\n"
                                       "FA14  010  1.0000  4095  FFF\r\n"
                                       "FA16  011  0.9878  4045  FCD\r\n"
                                       "FA18  012  0.9514  3896  F38\r\n"
                                       "FA1A  013  0.8915  3651  E43\r\n"
                                       "FA1C  014  0.8097  3316  CF4\r\n"
                                       "FA1E  015  0.7080  2899  B53\r\n"
                                       "FA20  016  0.5888  2411  96B\r\n"
                                       "FA22  017  0.4552  1864  748\r\n"
                                       "FA24  018  0.3104  1271  4F7\r\n"
                                       "FA26  019  0.1579  0647  287\r\n"
                                       "FA28  020  0.0016  0007  7\r\n";

// The assembler source: 170 characters, no line end after the last value.
inline const QByteArray source = "RSEG RSE?CODE\r\n"
                                 "DCRHL0:   DW 0,640,1265,1858,2406,2894,3312,3648,3894,4044    ;FA00\r\n"
                                 "DCRHL1:   DW 4095,4044,3894,3648,3312,2894,2406,1858,1265,640    ;FA14\r\n"
                                 "DCRHL2:   DW 0";

} // namespace startup
