// What every back end's prelude shares, after the back end's own file: only macros, so that it reads the same in
// each shading language.

#define QEL_PI 3.14159265358979
#define QEL_TWO_PI 6.28318530717959
#define QEL_SATURATE( Value ) clamp( Value, 0.0, 1.0 )
