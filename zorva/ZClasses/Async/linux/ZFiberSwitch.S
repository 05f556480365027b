// Stack switch of the fibers (x86-64, System V). Saves the callee-saved
// registers, MXCSR and the x87 control word on the running stack, stores
// the stack pointer, loads the other one and restores the same set from it.
//
//   void ZFiberSwitchStacks(void** saveStackPointer, void* loadStackPointer);
//
// A new fiber's stack is prepared to look like one that was switched out
// inside this routine, returning into ZFiberTrampoline with its context in
// r12.

    .text

    .globl ZFiberSwitchStacks
    .hidden ZFiberSwitchStacks
    .type ZFiberSwitchStacks, @function
    .p2align 4
ZFiberSwitchStacks:
    .cfi_startproc
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    pushq %r12
    .cfi_adjust_cfa_offset 8
    pushq %r13
    .cfi_adjust_cfa_offset 8
    pushq %r14
    .cfi_adjust_cfa_offset 8
    pushq %r15
    .cfi_adjust_cfa_offset 8
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    popq %r15
    .cfi_adjust_cfa_offset -8
    popq %r14
    .cfi_adjust_cfa_offset -8
    popq %r13
    .cfi_adjust_cfa_offset -8
    popq %r12
    .cfi_adjust_cfa_offset -8
    popq %rbx
    .cfi_adjust_cfa_offset -8
    popq %rbp
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size ZFiberSwitchStacks, .-ZFiberSwitchStacks

// First code of every fiber: the bottom frame of its stack.
    .globl ZFiberTrampoline
    .hidden ZFiberTrampoline
    .type ZFiberTrampoline, @function
    .p2align 4
ZFiberTrampoline:
    .cfi_startproc
    .cfi_undefined %rip
    xorl %ebp, %ebp
    movq %r12, %rdi
    andq $-16, %rsp
    call ZFiberRun
    ud2
    .cfi_endproc
    .size ZFiberTrampoline, .-ZFiberTrampoline

    .section .note.GNU-stack,"",@progbits
