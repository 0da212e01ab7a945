// Identifiers of the reference program; the button and the text share
// Pelno's numbers so one driver clicks both.
#ifndef PELNO_REFERENCE_H
#define PELNO_REFERENCE_H

#define IDD_REFERENCE           101
#define IDC_REFERENCE_BUTTON    1005
#define IDC_REFERENCE_TEXT      (-1)

#endif
