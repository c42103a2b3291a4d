/* Plays a half-sine table made by `vantrel-gen --c-header` on an STM8S: TIM1 makes the PWM
 * carrier on TIM1_CH1 (PC1), its update interrupt feeds the table, and PD0 tells which half
 * wave is playing (high for the first, low for the second, and so on).
 *
 * Build (sdcc 4.2):  sdcc -mstm8 --std-c11 -I<folder of table.h> player.c
 * For ucsim (`sstm8 -t STM8S208`) add -DSIMULATION; see README.md for what it changes.
 */

#include <stdint.h>

/* The header declares its array in every file that includes it and defines it only where
 * DCRHL_TABLE_DEFINE is defined: this file is the one that holds it in flash. */
#define DCRHL_TABLE_DEFINE
#include "table.h"

/* ---- What the player takes from the header -------------------------------------------- */
/* The header is made with the default name (dcrhl_table); for another --name change these
 * lines. The hold and the counter clock are the header's (vantrel-gen --c-header --hold K
 * --counter HZ), so the table and its timing cannot drift apart. */
#define TABLE dcrhl_table
#define TABLE_ATRHL DCRHL_TABLE_ATRHL
#define TABLE_BASE DCRHL_TABLE_BASE
/* One half wave is TABLE_STEPS entries; the last row of the table is the next half wave's
 * first entry, so the player wraps here and never plays row TABLE_STEPS. */
#define TABLE_STEPS DCRHL_TABLE_STEPS

#if !defined(DCRHL_TABLE_HOLD) || !defined(DCRHL_TABLE_COUNTER_HZ) || !defined(DCRHL_TABLE_PERIOD_TICKS)
#error "table.h carries no timing: make it again with this vantrel-gen --c-header"
#endif
#define PLAY_HOLD DCRHL_TABLE_HOLD             /* PWM periods each entry is played for (K) */
#define PLAY_COUNTER_HZ DCRHL_TABLE_COUNTER_HZ /* the PWM counter clock */
/* The ST7 counter runs from ATRHL up to 0xFFF and reloads: 4096 - ATRHL ticks a period. */
#define PERIOD_TICKS DCRHL_TABLE_PERIOD_TICKS

/* ---- Clock ------------------------------------------------------------------------------ */
/* The internal 16 MHz RC oscillator undivided drives the CPU and the timers. */
#define F_MASTER_HZ 16000000UL
#define PRESCALER (F_MASTER_HZ / PLAY_COUNTER_HZ)
#if PRESCALER < 1 || PRESCALER > 65536 || PRESCALER * PLAY_COUNTER_HZ != F_MASTER_HZ
#error "TIM1 cannot make the counter clock from 16 MHz: it must be 16 MHz / n"
#endif
#if PLAY_HOLD < 1 || PLAY_HOLD > 65535
#error "PLAY_HOLD must be 1 to 65535"
#endif

/* ucsim 0.6.4 counts ARR ticks a period where the chip counts ARR + 1, and divides the clock
 * by PSCR where the chip divides by PSCR + 1; the simulation build sets both one higher. */
#ifdef SIMULATION
#define ARR_VALUE PERIOD_TICKS
#define PSCR_VALUE PRESCALER
#else
#define ARR_VALUE (PERIOD_TICKS - 1)
#define PSCR_VALUE (PRESCALER - 1)
#endif

/* ---- Registers (STM8S reference manual) ------------------------------------------------- */
#define REG(address) (*(volatile uint8_t *)(address))

#define CLK_CKDIVR REG(0x50C6)

#define PC_DDR REG(0x500C)
#define PC_CR1 REG(0x500D)
#define PD_ODR REG(0x500F)
#define PD_DDR REG(0x5011)
#define PD_CR1 REG(0x5012)

#define TIM1_CR1 REG(0x5250)
#define TIM1_IER REG(0x5254)
#define TIM1_SR1 REG(0x5255)
#define TIM1_EGR REG(0x5257)
#define TIM1_CCMR1 REG(0x5258)
#define TIM1_CCER1 REG(0x525C)
#define TIM1_PSCRH REG(0x5260)
#define TIM1_PSCRL REG(0x5261)
#define TIM1_ARRH REG(0x5262)
#define TIM1_ARRL REG(0x5263)
#define TIM1_CCR1H REG(0x5265)
#define TIM1_CCR1L REG(0x5266)
#define TIM1_BKR REG(0x526D)

#define TIM1_CR1_CEN 0x01
#define TIM1_CR1_ARPE 0x80
#define TIM1_IER_UIE 0x01
#define TIM1_SR1_UIF 0x01
#define TIM1_EGR_UG 0x01
#define TIM1_CCMR1_OC1PE 0x08
#define TIM1_CCMR1_PWM1 0x60 /* CH1 active while the counter is below CCR1 */
#define TIM1_CCER1_CC1E 0x01
#define TIM1_BKR_MOE 0x80

#define TIM1_UPDATE_IRQ 11

#define CH1_PIN 0x02      /* PC1: TIM1_CH1 */
#define POLARITY_PIN 0x01 /* PD0 */

/* ---- The player ------------------------------------------------------------------------- */
/* CCR1 for entry i: the counter starts at 0 where the ST7's starts at ATRHL. */
#define COMPARE(i) ((uint16_t)(TABLE[i] + TABLE_BASE - TABLE_ATRHL))

static uint16_t queued;       /* the entry in CCR1's preload register */
static uint16_t periods_left; /* updates until the next entry must be queued */
static uint8_t flip_at_update;

/* At each update the preloaded entry starts to play: the polarity flips now if that is
 * entry 0, and once the entry has had its K periods but the one now starting, the next
 * entry goes into the preload register, which the timer takes at the update after. */
void tim1_update(void) __interrupt(TIM1_UPDATE_IRQ)
{
    TIM1_SR1 = (uint8_t)~TIM1_SR1_UIF;
    if (flip_at_update) {
        PD_ODR ^= POLARITY_PIN;
        flip_at_update = 0;
    }
    if (--periods_left == 0) {
        periods_left = PLAY_HOLD;
        if (++queued == TABLE_STEPS) {
            queued = 0;
            flip_at_update = 1;
        }
        uint16_t compare = COMPARE(queued);
        /* High byte first: the low byte's write releases the pair. */
        TIM1_CCR1H = (uint8_t)(compare >> 8);
        TIM1_CCR1L = (uint8_t)compare;
    }
}

void main(void)
{
    CLK_CKDIVR = 0x00;

    PD_ODR = POLARITY_PIN; /* the first half wave */
    PD_DDR = POLARITY_PIN;
    PD_CR1 = POLARITY_PIN; /* push-pull */
    PC_DDR = CH1_PIN;
    PC_CR1 = CH1_PIN;

    TIM1_PSCRH = (uint8_t)(PSCR_VALUE >> 8);
    TIM1_PSCRL = (uint8_t)PSCR_VALUE;
    TIM1_ARRH = (uint8_t)(ARR_VALUE >> 8);
    TIM1_ARRL = (uint8_t)ARR_VALUE;
    TIM1_CCMR1 = TIM1_CCMR1_PWM1 | TIM1_CCMR1_OC1PE;
    TIM1_CCER1 = TIM1_CCER1_CC1E;
    TIM1_CR1 = TIM1_CR1_ARPE;

    /* Entry 0 plays in the first period. The update event UG makes moves it, the prescaler
     * and the reload value from their preload registers into the timer, and its interrupt,
     * taken as soon as interrupts are enabled, queues the entry after, as every update does. */
    queued = 0;
    periods_left = PLAY_HOLD;
    flip_at_update = 0;
    TIM1_CCR1H = (uint8_t)(COMPARE(0) >> 8);
    TIM1_CCR1L = (uint8_t)COMPARE(0);
    TIM1_IER = TIM1_IER_UIE;
    TIM1_EGR = TIM1_EGR_UG;
    __asm__("rim");

    TIM1_BKR = TIM1_BKR_MOE;
    TIM1_CR1 = TIM1_CR1_ARPE | TIM1_CR1_CEN;

    for (;;) {
#ifndef SIMULATION
        __asm__("wfi"); /* ucsim ends the run at WFI */
#endif
    }
}
